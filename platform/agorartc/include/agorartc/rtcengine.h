#pragma once

#include <cstddef>

// The RTC SDK (stand-in of "agora_rtc_sdk", libagora_rtc_sdk.so). An engine comes from the library's
// ordinal 2 (agorartc/ordinals.h), is initialised with an event handler and an application id, joins a
// channel (and a sub-channel with a handler of its own) through the relay named by "LUM_RTC_RELAY", and
// hands out its parameter interface, device managers and media engine by interface id. Results are 0 for
// success, negative for a failure.
//
// Threads: handler calls come from the engine's threads (a network thread per channel connection, the
// decode threads, the audio thread, an event thread), never from the caller's; several may run at once.
// When release() returns nothing of the engine runs any more. release() and the registrations must not be
// called from a handler or observer call.
namespace agora {
namespace rtc {

using uid_t = unsigned int;
using view_t = void*;

enum InterfaceId { kAudioDeviceManager = 1, kVideoDeviceManager = 2, kParameterInterface = 3, kMediaEngine = 4 };

// Connection states and their reasons, as onConnectionStateChanged reports them.
enum ConnectionState { kDisconnected = 1, kConnecting = 2, kConnected = 3, kReconnecting = 4, kFailed = 5 };
enum ConnectionReason { kReasonConnecting = 0, kReasonJoinSuccess = 1, kReasonInterrupted = 2,
                        kReasonBannedByServer = 3, kReasonJoinFailed = 4, kReasonLeaveChannel = 5,
                        kReasonInvalidToken = 8 };
enum UserOfflineReason { kOfflineQuit = 0, kOfflineDropped = 1 };
// Device types and states of the device-state callbacks.
enum DeviceType { kAudioPlayoutDevice = 0, kAudioRecordingDevice = 1, kVideoRenderDevice = 2,
                  kVideoCaptureDevice = 3 };
enum DeviceState { kDeviceActive = 1, kDeviceDisabled = 2, kDeviceNotPresent = 4, kDeviceUnplugged = 8 };
// Error codes the engine reports itself.
enum ErrorCode { kErrFailed = 1, kErrInvalidArgument = 2, kErrNotReady = 3, kErrRefused = 5, kErrNotInitialized = 7,
                 kErrJoinRejected = 17, kErrInvalidToken = 110, kErrBanned = 123 };
// Size of the device name and id buffers.
constexpr size_t kDeviceTextSize = 512;

struct RtcStats {
  unsigned int duration = 0;  // seconds in the channel
  unsigned int txBytes = 0;
  unsigned int rxBytes = 0;
  unsigned short txKBitRate = 0;
  unsigned short rxKBitRate = 0;
  unsigned int userCount = 0;
};
struct LocalVideoStats {
  int sentBitrate = 0;
  int sentFrameRate = 0;
};
struct RemoteVideoStats {
  uid_t uid = 0;
  int width = 0;
  int height = 0;
  int receivedBitrate = 0;
  int receivedFrameRate = 0;
};
struct RemoteAudioStats {
  uid_t uid = 0;
  int quality = 0;
};
struct AudioVolumeInfo {
  uid_t uid = 0;          // 0: the local user
  unsigned int volume = 0;  // 0..255
};

// Every callback has an empty default.
class IRtcEngineEventHandler {
 public:
  virtual ~IRtcEngineEventHandler() = default;
  virtual void onWarning(int /*warn*/, const char* /*msg*/) {}
  virtual void onError(int /*err*/, const char* /*msg*/) {}
  virtual void onJoinChannelSuccess(const char* /*channel*/, uid_t /*uid*/, int /*elapsed*/) {}
  virtual void onRejoinChannelSuccess(const char* /*channel*/, uid_t /*uid*/, int /*elapsed*/) {}
  virtual void onLeaveChannel(const RtcStats& /*stats*/) {}
  virtual void onUserJoined(uid_t /*uid*/, int /*elapsed*/) {}
  virtual void onUserOffline(uid_t /*uid*/, int /*reason*/) {}
  virtual void onLocalNetworkQuality(int /*quality*/) {}
  virtual void onNetworkQuality(uid_t /*uid*/, int /*txQuality*/, int /*rxQuality*/) {}
  virtual void onAudioVolumeIndication(const AudioVolumeInfo* /*speakers*/, unsigned int /*speakerNumber*/,
                                       int /*totalVolume*/) {}
  virtual void onVideoStopped() {}
  virtual void onFirstLocalVideoFrame(int /*width*/, int /*height*/, int /*elapsed*/) {}
  virtual void onFirstRemoteVideoDecoded(uid_t /*uid*/, int /*width*/, int /*height*/, int /*elapsed*/) {}
  virtual void onFirstRemoteVideoFrame(uid_t /*uid*/, int /*width*/, int /*height*/, int /*elapsed*/) {}
  virtual void onUserEnableVideo(uid_t /*uid*/, bool /*enabled*/) {}
  virtual void onUserMuteAudio(uid_t /*uid*/, bool /*muted*/) {}
  virtual void onUserMuteVideo(uid_t /*uid*/, bool /*muted*/) {}
  virtual void onAudioDeviceStateChanged(const char* /*deviceId*/, int /*deviceType*/, int /*deviceState*/) {}
  virtual void onAudioDeviceVolumeChanged(int /*deviceType*/, int /*volume*/, bool /*muted*/) {}
  virtual void onVideoDeviceStateChanged(const char* /*deviceId*/, int /*deviceType*/, int /*deviceState*/) {}
  virtual void onAudioEffectFinished(int /*soundId*/) {}
  virtual void onStreamMessage(uid_t /*uid*/, int /*streamId*/, const char* /*data*/, size_t /*length*/) {}
  virtual void onStreamMessageError(uid_t /*uid*/, int /*streamId*/, int /*code*/, int /*missed*/, int /*cached*/) {}
  virtual void onConnectionStateChanged(int /*state*/, int /*reason*/) {}
  virtual void onConnectionInterrupted() {}
  virtual void onConnectionLost() {}
  virtual void onConnectionBanned() {}
  virtual void onCameraReady() {}
  virtual void onAudioQuality(uid_t /*uid*/, int /*quality*/, unsigned short /*delay*/, unsigned short /*lost*/) {}
  virtual void onRtcStats(const RtcStats& /*stats*/) {}
  virtual void onLocalVideoStats(const LocalVideoStats& /*stats*/) {}
  virtual void onRemoteVideoStats(const RemoteVideoStats& /*stats*/) {}
  virtual void onRemoteAudioStats(const RemoteAudioStats& /*stats*/) {}
};

struct RtcEngineContext {
  IRtcEngineEventHandler* eventHandler = nullptr;
  const char* appId = nullptr;
  unsigned char ownDevices = 1;  // the engine drives the devices itself
  unsigned int reserved = 0;
};

struct VideoEncoderConfiguration {
  int width = 640;
  int height = 360;
  int frameRate = 15;
  int minFrameRate = -1;
  int bitrate = 0;
  int minBitrate = -1;
  int orientationMode = 0;
  int degradationPreference = 0;
};

struct VideoCanvas {
  view_t view = nullptr;
  int renderMode = 1;
  uid_t uid = 0;
  void* priv = nullptr;
};

// A device list, taken when it was asked for. Release after use.
class IDeviceCollection {
 public:
  virtual int getCount() = 0;
  // name and id: buffers of kDeviceTextSize bytes, written NUL-terminated. kErrInvalidArgument (negated)
  // for an index outside the list.
  virtual int getDevice(int index, char* deviceName, char* deviceId) = 0;
  // Selects a device of the list's kind.
  virtual int setDevice(const char* deviceId) = 0;
  virtual void release() = 0;

 protected:
  virtual ~IDeviceCollection() = default;
};

// Interface id 1. Release when done.
class IAudioDeviceManager {
 public:
  virtual IDeviceCollection* enumeratePlaybackDevices() = 0;
  virtual IDeviceCollection* enumerateRecordingDevices() = 0;
  virtual int setPlaybackDevice(const char* deviceId) = 0;
  virtual int setRecordingDevice(const char* deviceId) = 0;
  virtual int getPlaybackDevice(char* deviceId) = 0;   // kDeviceTextSize bytes
  virtual int getRecordingDevice(char* deviceId) = 0;
  virtual int setPlaybackDeviceVolume(int volume) = 0;  // 0..255
  virtual int getPlaybackDeviceVolume(int* volume) = 0;
  virtual int setRecordingDeviceVolume(int volume) = 0;
  virtual int getRecordingDeviceVolume(int* volume) = 0;
  virtual int startPlaybackDeviceTest(const char* testAudioFilePath) = 0;
  virtual int stopPlaybackDeviceTest() = 0;
  // Volume indications of the microphone (uid 0) at the interval until stopped.
  virtual int startRecordingDeviceTest(int indicationIntervalMs) = 0;
  virtual int stopRecordingDeviceTest() = 0;
  virtual void release() = 0;

 protected:
  virtual ~IAudioDeviceManager() = default;
};

// Interface id 2. Release when done.
class IVideoDeviceManager {
 public:
  virtual IDeviceCollection* enumerateVideoDevices() = 0;
  virtual int setDevice(const char* deviceId) = 0;
  virtual int getDevice(char* deviceId) = 0;  // kDeviceTextSize bytes
  virtual int startDeviceTest(view_t view) = 0;
  virtual int stopDeviceTest() = 0;
  virtual void release() = 0;

 protected:
  virtual ~IVideoDeviceManager() = default;
};

// Interface id 3: settings as JSON. Release after use.
class IRtcEngineParameter {
 public:
  virtual void release() = 0;
  // One JSON object of key: value members; a text that is no JSON object is refused.
  virtual int setParameters(const char* parameters) = 0;
  virtual int setObject(const char* key, const char* value) = 0;  // value: a JSON object text
  virtual int setBool(const char* key, bool value) = 0;
  virtual int setInt(const char* key, int value) = 0;
  virtual int setUInt(const char* key, unsigned int value) = 0;
  virtual int setString(const char* key, const char* value) = 0;
  // The engine's form of a file path (absolute, UTF-8) into a buffer of size bytes.
  virtual int convertPath(const char* filePath, char* converted, size_t size) = 0;

 protected:
  virtual ~IRtcEngineParameter() = default;
};

class IRtcEngine {
 public:
  // Frees the engine; the flag is accepted for the SDK's form, the release always completes before it returns.
  virtual void release(bool sync = false) = 0;
  virtual int initialize(const RtcEngineContext& context) = 0;
  virtual int setChannelProfile(int profile) = 0;
  virtual int setClientRole(int role) = 0;
  // info: a free text the engine keeps with the join.
  virtual int joinChannel(const char* token, const char* channelId, const char* info, uid_t uid) = 0;
  virtual int joinSubChannel(const char* token, const char* channelId, const char* info, uid_t uid,
                             IRtcEngineEventHandler* eventHandler) = 0;
  virtual int leaveChannel() = 0;
  virtual int leaveSubChannel() = 0;
  virtual int enableVideo() = 0;
  virtual int disableVideo() = 0;
  virtual int enableAudio() = 0;
  virtual int disableAudio() = 0;
  virtual int setVideoEncoderConfiguration(const VideoEncoderConfiguration& configuration) = 0;
  virtual int setupLocalVideo(const VideoCanvas& canvas) = 0;
  virtual int setupRemoteVideo(const VideoCanvas& canvas) = 0;
  virtual int startPreview() = 0;
  virtual int stopPreview() = 0;
  virtual int setAudioProfile(int profile, int scenario) = 0;
  virtual int createDataStream(int* streamId, bool reliable, bool ordered) = 0;
  // At most 1024 bytes per message.
  virtual int sendStreamMessage(int streamId, const char* data, size_t length) = 0;
  virtual int setEncryptionMode(const char* encryptionMode) = 0;
  virtual int setEncryptionSecret(const char* secret) = 0;
  // Interfaces by InterfaceId; *inter is null for an unknown id.
  virtual int queryInterface(int interfaceId, void** inter) = 0;

 protected:
  virtual ~IRtcEngine() = default;
};

}  // namespace rtc
}  // namespace agora
