// The window's slots for the RTC engine, its devices, the speech services and the courseware page's
// sound requests.
#include "xdtclassroom.h"

#include "logline.h"
#include "xmeidafactory.h"

namespace {

// A request's number; a key that is missing or 0 takes the fallback.
int numberOr(const QVariantMap& params, const char* key, int fallback) {
  const int value = params.value(QLatin1String(key)).toInt();
  return value == 0 ? fallback : value;
}

}  // namespace

// Nothing in the program starts a page turn of its own; the flag only ends one.
void XDTClassRoom::onCallbackLastPage(int) { m_isPageTurn = false; }
void XDTClassRoom::onCallbackNextPage(int) { m_isPageTurn = false; }

void XDTClassRoom::slotRqRoomPlayEffect(QVariantMap params) {
  const QString filePath = params.value("filePath").toString();
  if (filePath.isEmpty()) {
    LUM_LOG_INFO("XDTClassRoom", "slotRqRoomPlayEffect", __LINE__) << "ERROR::filePath is empty!";
    return;
  }
  const int soundId = params.value("soundId").toInt();
  const int loopCount = numberOr(params, "loopCount", 0);
  const double pitch = numberOr(params, "pitch", 1);
  const double pan = numberOr(params, "pan", 0);
  const int gain = numberOr(params, "gain", 100);
  const bool publish = numberOr(params, "publish", 0) != 0;
  const QByteArray path = filePath.toUtf8();
  const int result = media()->playEffect(soundId, path.constData(), loopCount, pitch, pan, gain, publish);
  LUM_LOG_INFO("XDTClassRoom", "slotRqRoomPlayEffect", __LINE__)
      << "slotRqRoomPlayEffect soundId" << soundId << "filePath" << filePath << "loopCount" << loopCount << "pitch"
      << pitch << "pan" << pan << "gain" << gain << "publish" << publish << "result" << result;
}

void XDTClassRoom::slotRqRoomStopEffect(QVariantMap params) {
  media()->stopEffect(params.value("soundId").toInt());
  LUM_LOG_INFO("XDTClassRoom", "slotRqRoomStopEffect", __LINE__) << "slotRqRoomStopEffect" << params.value("soundId");
}

void XDTClassRoom::slotRqRoomPauseEffect(QVariantMap params) {
  media()->pauseEffect(params.value("soundId").toInt());
  LUM_LOG_INFO("XDTClassRoom", "slotRqRoomPauseEffect", __LINE__) << "slotRqRoomPauseEffect" << params.value("soundId");
}

void XDTClassRoom::slotRqRoomResumeEffect(QVariantMap params) {
  media()->resumeEffect(params.value("soundId").toInt());
  LUM_LOG_INFO("XDTClassRoom", "slotRqRoomResumeEffect", __LINE__)
      << "slotRqRoomResumeEffect" << params.value("soundId");
}

void XDTClassRoom::slotRqRoomStopAllEffects() {
  media()->stopAllEffects();
  LUM_LOG_INFO("XDTClassRoom", "slotRqRoomStopAllEffects", __LINE__) << "slotRqRoomStopAllEffects";
}

void XDTClassRoom::slotRqRoomPauseAllEffects() {
  media()->pauseAllEffects();
  LUM_LOG_INFO("XDTClassRoom", "slotRqRoomPauseAllEffects", __LINE__) << "slotRqRoomPauseAllEffects";
}

void XDTClassRoom::slotRqRoomResumeAllEffects() {
  media()->resumeAllEffects();
  LUM_LOG_INFO("XDTClassRoom", "slotRqRoomResumeAllEffects", __LINE__) << "slotRqRoomResumeAllEffects";
}
