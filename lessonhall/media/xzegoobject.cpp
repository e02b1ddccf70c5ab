/*
 * Receives the ZEGO SDK's callbacks for one session, publishes those the classroom uses on the bus
 * through eosPublish and logs the rest. initSdk registers this object for each callback interface
 * before InitSDK, so callbacks of the session reach it. Audio frames and sound-level lists travel
 * as shared-pointer types registered with the meta-type system in the constructor, so they fit
 * into QVariant. The only shared state is m_soundId, set before an effect starts and read when it
 * ends or fails.
 */
#include "xzegoobject.h"

#include "geosobserverscheduler.h"
#include "logline.h"
#include "xzegorecords.h"
#include "zegoinputs.h"

#include <QVariant>

namespace {

// A null C string from the SDK becomes an empty QString, so logging and publishing never read
// through null.
QString text(const char* value) { return QString::fromUtf8(value ? value : ""); }

}  // namespace

XZegoObject::XZegoObject(QObject* parent) : QObject(parent) {
  // Registered here so that QVariant::fromValue on these pointer types works in the callbacks
  // below.
  qRegisterMetaType<XZegoSoundLevelsPtr>();
  qRegisterMetaType<XZegoAudioFramePtr>();
}

bool XZegoObject::initSdk(const QString& appId, const QString& sign, const QString& userId) {
  using namespace ZEGO;
  LIVEROOM::SetUseTestEnv(true);
  const QByteArray user = userId.toLatin1();
  LIVEROOM::SetUser(user.constData(), (QByteArrayLiteral("name_") + user).constData());
  LIVEROOM::SetRoomCallback(this);
  LIVEROOM::SetLivePlayerCallback(this);
  LIVEROOM::SetLivePublisherCallback(this);
  LIVEROOM::SetDeviceStateCallback(this);
  LIVEROOM::SetAudioRecordCallback(this);
  MEDIAPLAYER::SetEventWithIndexCallback(this, MEDIAPLAYER::PlayerIndex_First);
  SOUNDLEVEL::SetSoundLevelCallback(this);

  QByteArray bytes;
  // An unparsable sign returns before InitSDK, though the callbacks above are already registered.
  if (!parseZegoSign(sign, bytes)) {
    LUM_LOG_WARNING("XZegoObject", "initSdk", __LINE__)
        << "the application sign is no list of hexadecimal bytes; the SDK is not initialised";
    return false;
  }
  const bool result = LIVEROOM::InitSDK(appId.toUInt(), reinterpret_cast<unsigned char*>(bytes.data()),
                                        bytes.size());
  // Side-info callback, echo cancellation, recording of captured audio and the sound level monitor
  // are set up after InitSDK even when it returned false.
  MEDIASIDEINFO::SetMediaSideCallback(this);
  LIVEROOM::EnableAEC(true);
  LIVEROOM::EnableSelectedAudioRecord(AV::ZEGO_AUDIO_RECORD_CAP, 44100, 1);
  SOUNDLEVEL::StartSoundLevelMonitor();
  return result;
}

void XZegoObject::OnPublishStateUpdate(int stateCode, const char* streamId,
                                       const ZEGO::LIVEROOM::ZegoPublishingStreamInfo&) {
  LUM_LOG_INFO("XZegoObject", "OnPublishStateUpdate", __LINE__) << "stateCode:" << stateCode << text(streamId);
}

void XZegoObject::OnPublishQulityUpdate(const char* streamId, int quality, double, double) {
  LUM_LOG_INFO("XZegoObject", "OnPublishQulityUpdate", __LINE__) << "pszStreamID:" << text(streamId) << quality;
}

void XZegoObject::OnPublishQualityUpdate(const char* streamId, ZEGO::LIVEROOM::ZegoPublishQuality quality) {
  LUM_LOG_INFO("XZegoObject", "OnPublishQulityUpdate", __LINE__) << "pszStreamID:" << text(streamId)
                                                                 << quality.quality;
}

void XZegoObject::OnDisconnect(int errorCode, const char* roomId) {
  LUM_LOG_INFO("XZegoObject", "OnDisconnect", __LINE__) << "errorCode:" << text(roomId) << errorCode;
}

void XZegoObject::OnReconnect(int errorCode, const char* roomId) {
  LUM_LOG_INFO("XZegoObject", "OnReconnect", __LINE__) << "errorCode:" << text(roomId) << errorCode;
}

void XZegoObject::OnStreamUpdated(ZEGO::LIVEROOM::ZegoStreamUpdateType type, ZEGO::LIVEROOM::ZegoStreamInfo* streams,
                                  unsigned int streamCount, const char*) {
  LUM_LOG_INFO("XZegoObject", "OnStreamUpdated", __LINE__)
      << "ZegoStreamUpdateType:" << static_cast<int>(type)
      << (streams && streamCount > 0 ? text(streams[0].szStreamId) : QString());
}

void XZegoObject::OnPlayStateUpdate(int stateCode, const char* streamId) {
  LUM_LOG_INFO("XZegoObject", "OnPlayStateUpdate", __LINE__) << "stateCode:" << stateCode << text(streamId);
  // Any nonzero state code is published as onPlayFaild with the stream id.
  if (stateCode != 0) eosPublish("onPlayFaild", {text(streamId)});
}

void XZegoObject::OnPlayQualityUpdate(const char* streamId, ZEGO::LIVEROOM::ZegoPlayQuality quality) {
  LUM_LOG_INFO("XZegoObject", "OnPlayQualityUpdate", __LINE__) << "playQuality:" << text(streamId) << quality.fps;
}

void XZegoObject::OnAudioRecordCallback(const unsigned char* data, int dataLength, int sampleRate, int channels,
                                        int bitDepth, unsigned int) {
  // Null or empty buffers publish nothing.
  if (!data || dataLength <= 0) return;
  auto frame = XZegoAudioFramePtr::create();
  // samples is the byte count halved: 4096 bytes give 2048.
  frame->samples = dataLength / 2;
  frame->bitDepth = bitDepth;
  frame->channels = channels;
  frame->sampleRate = sampleRate;
  // QByteArray copies the buffer, so the frame outlives the callback.
  frame->pcm = QByteArray(reinterpret_cast<const char*>(data), dataLength);
  eosPublish("sigRecordAudioFrame", {QVariant::fromValue(frame)});
}

void XZegoObject::OnRecvMediaSideInfo(const char* streamId, const unsigned char* buffer, int length) {
  const QString message = mediaSideText(buffer, length);
  // A null text stands for side info shorter than its type; it is dropped.
  if (message.isNull()) {
    LUM_LOG_WARNING("XZegoObject", "onRecvMediaSideInfo", __LINE__) << "side information shorter than its type:"
                                                                    << length;
    return;
  }
  LUM_LOG_INFO("XZegoObject", "onRecvMediaSideInfo", __LINE__) << message;
  const QString id = text(streamId);
  // The stream id fills both of the first two arguments.
  eosPublish("CallBackMediaMessage", {id, id, message});
}

// Publishes the id from the last setSoundId; playback end and playback error both arrive here, so
// listeners see the same event for both.
void XZegoObject::publishEffectFinished() { eosPublish("onAudioEffectFinished", {m_soundId.load()}); }

void XZegoObject::OnPlayEnd() {
  LUM_LOG_INFO("XZegoObject", "OnPlayEnd", __LINE__) << "OnPlayEnd!";
  publishEffectFinished();
}

void XZegoObject::OnPlayError(int) { publishEffectFinished(); }

void XZegoObject::OnSoundLevelUpdate(ZEGO::SOUNDLEVEL::ZegoSoundLevelInfo* levels, unsigned int count) {
  auto list = XZegoSoundLevelsPtr::create();
  for (unsigned int i = 0; levels && i < count; ++i) {
    // Levels are scaled by 4: 25 becomes 100. A null array publishes an empty list.
    list->append({text(levels[i].szStreamID), levels[i].soundLevel * 4.0f});
  }
  eosPublish("AudioVolumeLevel", {QVariant::fromValue(list)});
}

void XZegoObject::OnCaptureSoundLevelUpdate(ZEGO::SOUNDLEVEL::ZegoSoundLevelInfo* level) {
  if (!level) return;
  auto list = XZegoSoundLevelsPtr::create();
  // The capture level is published in the same one-entry list form as the remote levels.
  list->append({text(level->szStreamID), level->soundLevel * 4.0f});
  eosPublish("AudioVolumeLevel", {QVariant::fromValue(list)});
}
