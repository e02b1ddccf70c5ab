/*
 * Turns each engine callback into an eosPublish call: an event name plus the callback's arguments
 * as a list of values. C strings are read as UTF-8, with null as empty, and user ids are passed as
 * uint. Leaving, the first local frame and device-state changes are also logged; interruption,
 * loss, ban and camera ready are only logged and publish nothing. The volume indication copies the
 * speaker array into a shared record, so the published value never points into the engine's array.
 * Stream messages are decoded before they are published.
 */
#include "cagengineeventhandler.h"

#include "geosobserverscheduler.h"
#include "logline.h"
#include "streammessagedecoder.h"
#include "xaudiovolumerecord.h"

#include <QString>
#include <QVariant>

#include <climits>

namespace {

constexpr const char* kHandlerModule = "CAGEngineEventHandler";

// Null becomes an empty string, so a missing channel or device id is published as "" and never
// dereferenced.
QString utf8(const char* text) { return QString::fromUtf8(text ? text : ""); }

void logDeviceState(const char* function, const char* deviceId, int deviceType, int deviceState) {
  LUM_LOG_INFO(kHandlerModule, function, __LINE__) << "deviceId: " << utf8(deviceId) << "deviceType: " << deviceType
                                            << "deviceState: " << deviceState;
}

}  // namespace

void CAGEngineEventHandler::onError(int err, const char* msg) { eosPublish("onError", {err, utf8(msg)}); }

void CAGEngineEventHandler::onJoinChannelSuccess(const char* channel, agora::rtc::uid_t uid, int elapsed) {
  eosPublish("JoinChannelSuccess", {utf8(channel), uint(uid), elapsed});
}

void CAGEngineEventHandler::onRejoinChannelSuccess(const char* channel, agora::rtc::uid_t uid, int elapsed) {
  eosPublish("RejoinChannelSuccess", {utf8(channel), uint(uid), elapsed});
}

// Shared by the main-channel and sub-channel handlers: it logs the call's duration and bit rates
// under the given function name, then publishes the event with no values.
void CAGEngineEventHandler::reportLeave(const agora::rtc::RtcStats& stats, const char* function,
                                        const char* eventName) {
  LUM_LOG_INFO(kHandlerModule, function, __LINE__) << "duration: " << stats.duration << "txKBitRate: " << stats.txKBitRate
                                            << "rxKBitRate: " << stats.rxKBitRate;
  eosPublish(eventName, {});
}

void CAGEngineEventHandler::onLeaveChannel(const agora::rtc::RtcStats& stats) {
  reportLeave(stats, "onLeaveChannel", "onLeaveChannel");
}

// The sub-channel handler publishes onLeaveSubChannel, so listeners can tell the two leaves apart
// by event name.
void CAGEngineEventHandlerSub::onLeaveChannel(const agora::rtc::RtcStats& stats) {
  reportLeave(stats, "onLeaveSubChannel", "onLeaveSubChannel");
}

void CAGEngineEventHandler::onUserJoined(agora::rtc::uid_t uid, int elapsed) {
  eosPublish("UserJoined", {uint(uid), elapsed});
}

void CAGEngineEventHandler::onUserOffline(agora::rtc::uid_t uid, int reason) {
  eosPublish("UserOffline", {uint(uid), reason});
}

void CAGEngineEventHandler::onLocalNetworkQuality(int quality) { eosPublish("LocalNetworkQuality", {quality}); }

void CAGEngineEventHandler::onNetworkQuality(agora::rtc::uid_t uid, int txQuality, int rxQuality) {
  eosPublish("onNetworkQuality", {uint(uid), txQuality, rxQuality});
}

void CAGEngineEventHandler::onAudioVolumeIndication(const agora::rtc::AudioVolumeInfo* speakers,
                                                    unsigned int speakerNumber, int totalVolume) {
  // A count without an array is read as no speakers, never as an array to copy.
  const int count = speakers ? int(qMin<unsigned int>(speakerNumber, INT_MAX)) : 0;
  // The record is handed out through a shared pointer, so every listener sees the same copied
  // speakers. count and totalVolume are stored next to the list.
  auto record = QSharedPointer<XAudioVolumeRecord>::create();
  record->speakers.reserve(count);
  for (int i = 0; i < count; ++i) {
    // Each volume is narrowed to qint32 along with its uid. For example, speakerNumber 3 with an
    // array copies three entries; with a null array, none.
    record->speakers.append({speakers[i].uid, qint32(speakers[i].volume)});
  }
  record->count = count;
  record->totalVolume = totalVolume;
  // Published first with every speaker; AudioVolume follows with only the first speaker's uid and
  // the total volume.
  eosPublish("AudioVolumeIndication", {QVariant::fromValue(XAudioVolumeRecordPtr(record))});
  // The first speaker exists only when the engine named one.
  if (count > 0) eosPublish("AudioVolume", {uint(speakers[0].uid), totalVolume});
}

void CAGEngineEventHandler::onVideoStopped() { eosPublish("onVideoStopped", {}); }

void CAGEngineEventHandler::onFirstLocalVideoFrame(int width, int height, int elapsed) {
  // The size and elapsed time are logged only; the event is published with no values.
  LUM_LOG_INFO(kHandlerModule, "onFirstLocalVideoFrame", __LINE__) << "width: " << width << "height: " << height
                                                            << "elapsed: " << elapsed;
  eosPublish("onFirstLocalVideoFrame", {});
}

void CAGEngineEventHandler::onFirstRemoteVideoDecoded(agora::rtc::uid_t uid, int width, int height, int elapsed) {
  eosPublish("FirstRemoteVideoDecoded", {uint(uid), width, height, elapsed});
}

void CAGEngineEventHandler::onUserEnableVideo(agora::rtc::uid_t uid, bool enabled) {
  eosPublish("UserEnableVideo", {uint(uid), enabled});
}

// The device id is both logged and published; the type and state are passed on as the engine's raw
// integers.
void CAGEngineEventHandler::onAudioDeviceStateChanged(const char* deviceId, int deviceType, int deviceState) {
  logDeviceState("onAudioDeviceStateChanged", deviceId, deviceType, deviceState);
  eosPublish("onAudioDeviceStateChanged", {utf8(deviceId), deviceType, deviceState});
}

void CAGEngineEventHandler::onAudioDeviceVolumeChanged(int deviceType, int volume, bool muted) {
  eosPublish("onAudioDeviceVolumeChanged", {deviceType, volume, muted});
}

void CAGEngineEventHandler::onVideoDeviceStateChanged(const char* deviceId, int deviceType, int deviceState) {
  logDeviceState("onVideoDeviceStateChanged", deviceId, deviceType, deviceState);
  eosPublish("onVideoDeviceStateChanged", {utf8(deviceId), deviceType, deviceState});
}

void CAGEngineEventHandler::onAudioEffectFinished(int soundId) { eosPublish("onAudioEffectFinished", {soundId}); }

void CAGEngineEventHandler::onStreamMessage(agora::rtc::uid_t uid, int streamId, const char* data, size_t length) {
  // Null data is read as length 0, and a length above INT_MAX is clamped so the int size cannot
  // wrap negative. For example, null data with length 10 gives size 0. The decoded value is
  // published in place of the raw bytes.
  const int size = data ? int(qMin<size_t>(length, INT_MAX)) : 0;
  eosPublish("CallBackMediaMessage", {uint(uid), streamId, decodeStreamMessage(data, size)});
}

void CAGEngineEventHandler::onStreamMessageError(agora::rtc::uid_t uid, int streamId, int code, int missed,
                                                 int cached) {
  eosPublish("StreamMessageError", {uint(uid), streamId, code, missed, cached});
}

// The state and reason are published as the engine's integers, with no mapping.
void CAGEngineEventHandler::onConnectionStateChanged(int state, int reason) {
  eosPublish("ConnectionStateChanged", {state, reason});
}

// Logged only: no event is published for an interruption, and the same holds for a loss or a ban
// below.
void CAGEngineEventHandler::onConnectionInterrupted() {
  LUM_LOG_INFO(kHandlerModule, "onConnectionInterrupted", __LINE__) << "connection interrupted";
}

void CAGEngineEventHandler::onConnectionLost() {
  LUM_LOG_INFO(kHandlerModule, "onConnectionLost", __LINE__) << "connection lost";
}

void CAGEngineEventHandler::onConnectionBanned() {
  LUM_LOG_INFO(kHandlerModule, "onConnectionBanned", __LINE__) << "connection banned";
}

// Camera ready is logged only and publishes nothing.
void CAGEngineEventHandler::onCameraReady() { LUM_LOG_INFO(kHandlerModule, "onCameraReady", __LINE__) << "camera ready"; }
