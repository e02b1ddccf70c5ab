#pragma once

#include "agorartc/rtcengine.h"

// Turns the RTC engine's callbacks into named events on the event bus; the bus queues them to the
// subscribers' threads. Callbacks come on the engine's threads, several at once: the handler keeps no
// state, so it needs no lock. The program holds one for the main channel and one
// CAGEngineEventHandlerSub for the connect-mic sub-channel, for its whole run.
class CAGEngineEventHandler : public agora::rtc::IRtcEngineEventHandler {
 public:
  CAGEngineEventHandler() = default;

  void onError(int err, const char* msg) override;
  void onJoinChannelSuccess(const char* channel, agora::rtc::uid_t uid, int elapsed) override;
  void onRejoinChannelSuccess(const char* channel, agora::rtc::uid_t uid, int elapsed) override;
  void onLeaveChannel(const agora::rtc::RtcStats& stats) override;
  void onUserJoined(agora::rtc::uid_t uid, int elapsed) override;
  void onUserOffline(agora::rtc::uid_t uid, int reason) override;
  void onLocalNetworkQuality(int quality) override;
  void onNetworkQuality(agora::rtc::uid_t uid, int txQuality, int rxQuality) override;
  void onAudioVolumeIndication(const agora::rtc::AudioVolumeInfo* speakers, unsigned int speakerNumber,
                               int totalVolume) override;
  void onVideoStopped() override;
  void onFirstLocalVideoFrame(int width, int height, int elapsed) override;
  void onFirstRemoteVideoDecoded(agora::rtc::uid_t uid, int width, int height, int elapsed) override;
  void onUserEnableVideo(agora::rtc::uid_t uid, bool enabled) override;
  void onAudioDeviceStateChanged(const char* deviceId, int deviceType, int deviceState) override;
  void onAudioDeviceVolumeChanged(int deviceType, int volume, bool muted) override;
  void onVideoDeviceStateChanged(const char* deviceId, int deviceType, int deviceState) override;
  void onAudioEffectFinished(int soundId) override;
  void onStreamMessage(agora::rtc::uid_t uid, int streamId, const char* data, size_t length) override;
  void onStreamMessageError(agora::rtc::uid_t uid, int streamId, int code, int missed, int cached) override;
  void onConnectionStateChanged(int state, int reason) override;
  void onConnectionInterrupted() override;
  void onConnectionLost() override;
  void onConnectionBanned() override;
  void onCameraReady() override;

 protected:
  // Logs the call's statistics under function and publishes eventName with an empty list.
  void reportLeave(const agora::rtc::RtcStats& stats, const char* function, const char* eventName);
};

// The connect-mic sub-channel's handler: its leave is "onLeaveSubChannel", never "onLeaveChannel".
class CAGEngineEventHandlerSub : public CAGEngineEventHandler {
 public:
  CAGEngineEventHandlerSub() = default;

  void onLeaveChannel(const agora::rtc::RtcStats& stats) override;
};
