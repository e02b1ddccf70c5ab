/*
 * Declares the engine behind IRtcEngine: its channel links, built on simulator sessions, a capture
 * clock and an audio clock running on periodic threads, an event thread for posted callbacks, and
 * the settings these share. The public IRtcEngine methods store settings under mutex_, while each
 * clock tick copies what it needs under the same lock and then works without it. The interfaces
 * from queryInterface use the second group of methods, and the channel links use the third group
 * from their own threads. Remote audio levels sit under their own levelMutex_.
 */
#pragma once

#include "agorartc/mediaengine.h"
#include "agorartc/rtcengine.h"
#include "effectplayer.h"
#include "enginelog.h"
#include "rtcsim/eventthread.h"
#include "rtcsim/observerslot.h"
#include "wavrecorder.h"

#include "rtcsim/devices.h"
#include "rtcsim/periodicthread.h"
#include "rtcsim/tone.h"

#include <Poco/Dynamic/Var.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace agorartc {

class ChannelLink;

// One engine of the stand-in: channel connections through the simulator's sessions, the simulated
// camera and microphone on their own clocks, parameters, devices and the media observers.
class Engine final : public agora::rtc::IRtcEngine {
 public:
  Engine();

  // agora::rtc::IRtcEngine
  void release(bool sync) override;
  int initialize(const agora::rtc::RtcEngineContext& context) override;
  int setChannelProfile(int profile) override;
  int setClientRole(int role) override;
  int joinChannel(const char* token, const char* channelId, const char* info, agora::rtc::uid_t uid) override;
  int joinSubChannel(const char* token, const char* channelId, const char* info, agora::rtc::uid_t uid,
                     agora::rtc::IRtcEngineEventHandler* eventHandler) override;
  int leaveChannel() override;
  int leaveSubChannel() override;
  int enableVideo() override;
  int disableVideo() override;
  int enableAudio() override;
  int disableAudio() override;
  int setVideoEncoderConfiguration(const agora::rtc::VideoEncoderConfiguration& configuration) override;
  int setupLocalVideo(const agora::rtc::VideoCanvas& canvas) override;
  int setupRemoteVideo(const agora::rtc::VideoCanvas& canvas) override;
  int startPreview() override;
  int stopPreview() override;
  int setAudioProfile(int profile, int scenario) override;
  int createDataStream(int* streamId, bool reliable, bool ordered) override;
  int sendStreamMessage(int streamId, const char* data, size_t length) override;
  int setEncryptionMode(const char* encryptionMode) override;
  int setEncryptionSecret(const char* secret) override;
  int queryInterface(int interfaceId, void** inter) override;

  // --- For the interfaces the engine hands out.
  int applyParameter(const std::string& key, const Poco::Dynamic::Var& value);
  int convertPath(const char* filePath, char* converted, size_t size);
  int registerAudioObserver(agora::media::IAudioFrameObserver* observer);
  int registerVideoObserver(agora::media::IVideoFrameObserver* observer);
  std::string currentDevice(rtcsim::DeviceKind kind);
  int selectDevice(rtcsim::DeviceKind kind, const char* id);
  int setDeviceVolume(rtcsim::DeviceKind kind, int volume);
  int deviceVolume(rtcsim::DeviceKind kind, int* volume);
  int startPlaybackTest(const char* path);
  int stopPlaybackTest();
  int startRecordingTest(int intervalMs);
  int stopRecordingTest();
  EngineLog& log() { return log_; }

  // --- For the channel links (their threads).
  rtcsim::ObserverSlot<agora::rtc::IRtcEngineEventHandler>& mainHandler() { return handler_; }
  rtcsim::ObserverSlot<agora::media::IVideoFrameObserver>& videoObserver() { return videoObserver_; }
  void noteRemoteLevel(agora::rtc::uid_t uid, int level);
  void forgetRemote(agora::rtc::uid_t uid);
  void deviceEvent(const std::string& kind, const std::string& id, const std::string& event);

 private:
  // Private, so an engine is destroyed only through release, which ends with delete this.
  ~Engine() override;
  // Per-remote receive choices kept across joins and replayed by makeLink; an empty optional means
  // that no choice was made.
  struct ReceivePreference {
    std::optional<bool> video;
    std::optional<bool> audio;
    std::optional<int> stream;
  };
  std::unique_ptr<ChannelLink> makeLink(const char* token, const char* channelId, agora::rtc::uid_t uid, bool sub,
                                        rtcsim::ObserverSlot<agora::rtc::IRtcEngineEventHandler>& handler);
  void captureTick();
  void audioTick();
  void indicateVolumes(std::chrono::steady_clock::time_point now, int localLevel);
  void forEachLink(const std::function<void(ChannelLink&)>& action);
  void restartAudioClock();
  bool ready() const { return initialized_.load(); }

  // Set to true by the first successful initialize; no method here sets it back.
  std::atomic<bool> initialized_{false};
  EngineLog log_;
  rtcsim::ObserverSlot<agora::rtc::IRtcEngineEventHandler> handler_;
  rtcsim::ObserverSlot<agora::rtc::IRtcEngineEventHandler> subHandler_;
  rtcsim::ObserverSlot<agora::media::IVideoFrameObserver> videoObserver_;
  rtcsim::ObserverSlot<agora::media::IAudioFrameObserver> audioObserver_;
  EffectPlayer effects_;
  WavRecorder recorder_;

  // Guards appId_, both links and all the settings below; both clocks take it briefly on every
  // tick.
  mutable std::mutex mutex_;
  std::string appId_;
  std::unique_ptr<ChannelLink> main_;
  std::unique_ptr<ChannelLink> sub_;
  // Settings (under mutex_).
  int channelProfile_ = 0;
  int clientRole_ = 1;
  int audioProfile_ = 0;
  int audioScenario_ = 0;
  std::string encryptionMode_;
  bool encryptionSet_ = false;
  // Video is off by default, so captureTick produces nothing until enableVideo is called.
  bool videoEnabled_ = false;
  bool audioEnabled_ = true;
  bool preview_ = false;
  bool captureOn_ = true;
  bool localRender_ = true;
  bool videoSend_ = true;
  bool audioMuted_ = false;
  bool dualStream_ = false;
  bool webInterop_ = false;
  unsigned int logFilter_ = 0;
  agora::rtc::VideoEncoderConfiguration encoder_;
  int recordRate_ = 48000;
  int recordChannels_ = 2;
  // 480 samples at 48000 Hz last 10 ms, the same as the audio clock's period.
  int samplesPerCall_ = 480;
  // Zero turns volume indications off, and indicateVolumes returns early for any value of 0 or
  // below.
  int volumeIntervalMs_ = 0;
  int volumeSmooth_ = 3;
  int recordingTestIntervalMs_ = 0;
  bool playbackTest_ = false;
  // Holds the current device id for each kind, as chosen in the constructor, by selectDevice or by
  // a switched event.
  std::map<rtcsim::DeviceKind, std::string> selected_;
  std::map<rtcsim::DeviceKind, int> volumes_;
  // Ids marked disabled by device events; captureTick and audioTick treat these devices as absent
  // until they are plugged in or switched to.
  std::set<std::string> disabledDevices_;
  std::map<agora::rtc::uid_t, ReceivePreference> preferences_;
  // An unset value means no receive-all choice was made, so makeLink leaves that setting alone.
  std::optional<bool> allVideo_;
  std::optional<bool> allAudio_;
  std::set<int> dataStreams_;
  // The capture clock's state (its thread only, apart from the restart flag).
  uint32_t frameNumber_ = 0;
  // Set by joins and by a fresh preview, and cleared by the capture thread when it reports the
  // first frame, so it is atomic.
  std::atomic<bool> firstLocalFramePending_{true};
  // The audio clock's state.
  rtcsim::ToneGenerator tone_{440, 48000, 2};
  std::mutex levelMutex_;
  std::map<agora::rtc::uid_t, int> remoteLevels_;
  // The highest local level since the last indication; only the audio thread touches it.
  int localPeak_ = 0;
  std::chrono::steady_clock::time_point lastIndication_;
  std::chrono::steady_clock::time_point lastTestIndication_;

  // The threads are declared last, so they are destroyed first, before the state their callbacks
  // use.
  rtcsim::PeriodicThread capture_;
  rtcsim::PeriodicThread audio_;
  rtcsim::EventThread events_;
};

}  // namespace agorartc
