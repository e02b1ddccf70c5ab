// The window's slots for the RTC engine, its devices, the speech services and the courseware page's
// sound requests.
#include "xdtclassroom.h"

#include "cagoracameradevices.h"
#include "logline.h"
#include "lumh5widget.h"
#include "xaudiovolumerecord.h"
#include "xglobaldata.h"
#include "xmeidafactory.h"
#include "xvideowndmgr.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

namespace {

// A request's number; a key that is missing or 0 takes the fallback.
int numberOr(const QVariantMap& params, const char* key, int fallback) {
  // QVariant::toInt gives 0 for a missing or non-numeric key, so those and an explicit 0 all take
  // the fallback. For example, a request without "gain" plays at 100, and a request with "gain": 0
  // also plays at 100.
  const int value = params.value(QLatin1String(key)).toInt();
  return value == 0 ? fallback : value;
}

}  // namespace

// Nothing in the program starts a page turn of its own; the flag only ends one.
void XDTClassRoom::onCallbackLastPage(int) { m_isPageTurn = false; }
void XDTClassRoom::onCallbackNextPage(int) { m_isPageTurn = false; }

// Plays one sound effect for the courseware page. A request without a file path is logged and
// dropped before it reaches the engine.
void XDTClassRoom::slotRqRoomPlayEffect(QVariantMap params) {
  const QString filePath = params.value("filePath").toString();
  if (filePath.isEmpty()) {
    LUM_LOG_INFO("XDTClassRoom", "slotRqRoomPlayEffect", __LINE__) << "ERROR::filePath is empty!";
    return;
  }
  // soundId is read directly, so a missing id becomes 0. onAudioEffectFinished later reports the
  // same id back to the page.
  const int soundId = params.value("soundId").toInt();
  const int loopCount = numberOr(params, "loopCount", 0);
  // Pitch and pan go through the integer helper too, so an absent pitch becomes 1 and an absent
  // pan becomes 0.
  const double pitch = numberOr(params, "pitch", 1);
  const double pan = numberOr(params, "pan", 0);
  const int gain = numberOr(params, "gain", 100);
  // Any non-zero number turns publishing on; an absent key or 0 keeps the effect local.
  const bool publish = numberOr(params, "publish", 0) != 0;
  // The UTF-8 bytes are kept in a local so the pointer handed to playEffect stays valid for the
  // whole call.
  const QByteArray path = filePath.toUtf8();
  // The engine's return code is only logged and is not reported back to the page.
  const int result = media()->playEffect(soundId, path.constData(), loopCount, pitch, pan, gain, publish);
  LUM_LOG_INFO("XDTClassRoom", "slotRqRoomPlayEffect", __LINE__)
      << "slotRqRoomPlayEffect soundId" << soundId << "filePath" << filePath << "loopCount" << loopCount << "pitch"
      << pitch << "pan" << pan << "gain" << gain << "publish" << publish << "result" << result;
}

// Each single-effect slot keys on soundId, and a missing id is read as 0.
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

// The all-effects slots read no request and act on every effect the engine holds.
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

// Only element 0, the uid, is used, and an empty list is ignored. onPlayFaild replays its own list
// through this slot.
void XDTClassRoom::onUserJoined(QVariantList params) {
  if (params.isEmpty()) return;
  const uint uid = params[0].toUInt();
  if (m_videoWndMgr) m_videoWndMgr->userJoin(static_cast<type_uid>(uid));
  LUM_LOG_INFO("XDTClassRoom", "onUserJoined", __LINE__) << "onUserJoined" << uid;
}

// Only logs; the tiles are not touched here.
void XDTClassRoom::onUserOffline(QVariantList params) {
  if (!params.isEmpty()) LUM_LOG_INFO("XDTClassRoom", "onUserOffline", __LINE__) << "onUserOffline" << params[0].toUInt();
}

void XDTClassRoom::onFirstRemoteVideoDecoded(QVariantList) {}
void XDTClassRoom::onMessageChannelReceive(QVariantList) {}
void XDTClassRoom::onAudioDeviceVolumeChanged(QVariantList) {}

// Element 0 is the engine's error code and element 1 its text. Only the listed codes reach
// reportInitError; every other code is just logged.
void XDTClassRoom::onError(QVariantList params) {
  if (params.isEmpty()) return;
  const unsigned code = params[0].toUInt();
  LUM_LOG_INFO("XDTClassRoom", "onError", __LINE__)
      << "sdk onError!!!" << "err: " << code << "string: " << params.value(1).toString();
  switch (code) {
    // These four codes report init error 101 with a notice asking the user to retry.
    case 1001: case 1002: case 1004: case 17:
      reportInitError(QString::fromUtf8("教室初始化失败，请重试！"), 101);
      break;
    // These three codes report init error 102 with a notice asking the user to contact academic
    // staff.
    case 101: case 109: case 110:
      reportInitError(QString::fromUtf8("教室初始化失败，请联系教务！"), 102);
      break;
    default:
      break;
  }
}

void XDTClassRoom::onAudioDeviceStateChanged(QVariantList params) {
  LUM_LOG_INFO("XDTClassRoom", "onAudioDeviceStateChanged", __LINE__) << params;
  deviceAbnormal(params);
}

void XDTClassRoom::onVideoDeviceStateChanged(QVariantList params) {
  LUM_LOG_INFO("XDTClassRoom", "onVideoDeviceStateChanged", __LINE__) << params;
  deviceAbnormal(params);
  // Expects device id, type and state in elements 0 to 2. With fewer elements, or with no camera
  // object, only the shared abnormal check runs.
  if (params.size() < 3 || !m_camera) return;
  const QString changed = params[0].toString();
  const int type = params[1].toInt();
  const int state = params[2].toInt();
  // Only type 3 with a state other than 1 goes on to camera switching.
  if (state == 1 || type != 3) return;
  // The camera in use went away: the last other camera the engine knows becomes the one in use.
  if (changed != m_camera->curDevice() || m_camera->deviceCount() <= 1) return;
  // setCurDevice runs for each other camera in turn. With cameras A (gone), B and C, the loop sets
  // B and then C, so C ends up current.
  for (int index = 0; index < m_camera->deviceCount(); ++index) {
    QString name;
    QString id;
    if (m_camera->getDevice(index, name, id) && id != changed) m_camera->setCurDevice(id);
  }
}

void XDTClassRoom::onAudioVolumeIndication(QVariantList params) {
  if (params.isEmpty()) return;
  // The media layer hands the record over shared: whoever holds it last frees it.
  const XAudioVolumeRecordPtr record = params[0].value<XAudioVolumeRecordPtr>();
  if (!record) return;
  const quint64 own = XGlobalData::instance()->getCurUserInfo().uid;
  for (const XAudioVolumeRecord::Speaker& speaker : record->speakers) {
    // Every speaker's raw level goes to its own tile, including the local user's tile.
    if (m_videoWndMgr) m_videoWndMgr->setUserVolume(speaker.uid, speaker.volume);
    // Uid 0 and the user's own uid both count as the local microphone. Its 0–255 level is scaled
    // to 0–100 with integer division: 128 gives 128*100/255 = 50, and 255 gives 100.
    if ((speaker.uid == 0 || speaker.uid == own) && m_h5Widget)
      m_h5Widget->onMicrophoneVolume(static_cast<int>(static_cast<unsigned>(speaker.volume) * 100u / 255u));
  }
}

// Element 0 is passed straight through as the page's microphone level, without scaling.
void XDTClassRoom::onCurrentVolume(QVariantList params) {
  if (m_h5Widget && !params.isEmpty()) m_h5Widget->onMicrophoneVolume(params[0].toInt());
}

void XDTClassRoom::onsXsoundResult(QVariantList params) {
  if (m_h5Widget) m_h5Widget->onRecordResult(params);
}

void XDTClassRoom::onLumAsrResult(QVariantList params) {
  if (m_h5Widget) m_h5Widget->onJsLumAsrResult(params);
}

// Tells the page which effect ended, using the soundId it gave slotRqRoomPlayEffect.
void XDTClassRoom::onAudioEffectFinished(QVariantList params) {
  if (params.isEmpty()) return;
  const int soundId = params[0].toInt();
  if (m_h5Widget) m_h5Widget->playEffectFinish(soundId);
  LUM_LOG_INFO("XDTClassRoom", "onAudioEffectFinished", __LINE__) << "onAudioEffectFinished" << soundId;
}

void XDTClassRoom::onPlayFaild(QVariantList params) {
  LUM_LOG_INFO("XDTClassRoom", "onPlayFaild", __LINE__) << "onPlayFaild" << params;
  // After five seconds the same list is treated as a join, so the tile manager gets userJoin for
  // the uid in element 0. The lambda holds its own copy of the list and uses this as context, so
  // Qt drops it if the window is destroyed first.
  QTimer::singleShot(5000, this, [this, params] { onUserJoined(params); });
}

void XDTClassRoom::onTimeState(QVariantList params) {
  if (m_h5Widget && !params.isEmpty()) m_h5Widget->SetTimeState(params[0].toInt());
}

void XDTClassRoom::onCtrlAddBean(QVariantList params) {
  if (params.isEmpty()) return;
  // Element 0 must hold a JSON array of objects with uid and count. A non-array converts to an
  // empty array, and nothing happens.
  const QJsonArray beans = params[0].toJsonArray();
  for (const QJsonValue& value : beans) {
    const QJsonObject bean = value.toObject();
    // JSON numbers are stored as doubles; going through QVariant turns the uid into an unsigned
    // 64-bit id.
    const auto uid = static_cast<type_uid>(bean.value("uid").toVariant().toULongLong());
    const int count = bean.value("count").toInt();
    // Each entry adds its count to that user's tile.
    if (m_videoWndMgr) m_videoWndMgr->addOneBeanCount(uid, count, -1);
    LUM_LOG_INFO("XDTClassRoom", "onCtrlAddBean", __LINE__) << "onCtrlAddBean" << uid << count;
  }
}
