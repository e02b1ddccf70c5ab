#pragma once

// The live-room SDK's room, publishing, playing, camera and microphone API as the classroom calls it: free
// functions in ZEGO::LIVEROOM and the callback interfaces the caller registers (ZEGO::AV's included).
// Callbacks come on the SDK's own threads, never on the caller's; a registration (null included) and
// UnInitSDK return only when no call of the old callback still runs, so the caller may delete it at once.
// Neither may be called from inside a callback.
#define ZEGO_API __attribute__((visibility("default")))

namespace ZEGO {
namespace AV {

// The publishing channel of the own camera and microphone (the only one here).
constexpr int PUBLISH_CHN_MAIN = 0;

// Which audio EnableSelectedAudioRecord delivers: the microphone's capture (the only one here).
enum ZegoAVAPIAudioRecordMask { ZEGO_AUDIO_RECORD_NONE = 0, ZEGO_AUDIO_RECORD_CAP = 1 };

class IZegoDeviceStateCallback {
 public:
  virtual ~IZegoDeviceStateCallback() = default;
  virtual void OnAudioDeviceStateChanged(int /*deviceType*/, const char* /*deviceId*/, int /*state*/) {}
  virtual void OnVideoDeviceStateChanged(const char* /*deviceId*/, int /*state*/) {}
};

// Recorded audio, 16-bit little-endian PCM, on the SDK's audio thread; data is valid during the call.
class IZegoAudioRecordCallback {
 public:
  virtual ~IZegoAudioRecordCallback() = default;
  virtual void OnAudioRecordCallback(const unsigned char* /*data*/, int /*dataLength*/, int /*sampleRate*/,
                                     int /*channels*/, int /*bitDepth*/, unsigned int /*type*/) {}
};

}  // namespace AV

namespace LIVEROOM {

constexpr int kZegoTextSize = 512;

// How StartPublishing publishes: ZEGO_JOIN_PUBLISH is the ordinary flag of a member publishing in a room.
enum ZegoPublishFlag { ZEGO_JOIN_PUBLISH = 0 };

enum ZegoStreamUpdateType { StreamAdded = 2001, StreamDeleted = 2002 };

// Play and publish state codes (0: playing / publishing).
enum ZegoStateCode { kStateOk = 0, kStateNotLoggedIn = 10001001, kStateStreamNotFound = 12301004 };

struct ZegoStreamInfo {
  char szUserId[kZegoTextSize] = {};
  char szUserName[kZegoTextSize] = {};
  char szStreamId[kZegoTextSize] = {};
  char szExtraInfo[kZegoTextSize] = {};
};

struct ZegoPublishingStreamInfo {
  const char* rtmpUrls[1] = {nullptr};
  unsigned int uiRtmpURLCount = 0;
};

struct ZegoPublishQuality {
  double fps = 0;
  double kbps = 0;
  int rtt = 0;
  int pktLostRate = 0;
  int quality = 0;
};

struct ZegoPlayQuality {
  double fps = 0;
  double kbps = 0;
  int rtt = 0;
  int pktLostRate = 0;
  int quality = 0;
};

class IRoomCallback {
 public:
  virtual ~IRoomCallback() = default;
  virtual void OnDisconnect(int /*errorCode*/, const char* /*roomId*/) {}
  virtual void OnReconnect(int /*errorCode*/, const char* /*roomId*/) {}
  virtual void OnTempBroken(int /*errorCode*/, const char* /*roomId*/) {}
  virtual void OnStreamUpdated(ZegoStreamUpdateType /*type*/, ZegoStreamInfo* /*streams*/,
                               unsigned int /*streamCount*/, const char* /*roomId*/) {}
};

class ILivePublisherCallback {
 public:
  virtual ~ILivePublisherCallback() = default;
  virtual void OnPublishStateUpdate(int /*stateCode*/, const char* /*streamId*/,
                                    const ZegoPublishingStreamInfo& /*info*/) {}
  virtual void OnPublishQulityUpdate(const char* /*streamId*/, int /*quality*/, double /*videoFps*/,
                                     double /*videoKbps*/) {}
  virtual void OnPublishQualityUpdate(const char* /*streamId*/, ZegoPublishQuality /*quality*/) {}
};

class ILivePlayerCallback {
 public:
  virtual ~ILivePlayerCallback() = default;
  virtual void OnPlayStateUpdate(int /*stateCode*/, const char* /*streamId*/) {}
  virtual void OnPlayQualityUpdate(const char* /*streamId*/, ZegoPlayQuality /*quality*/) {}
};

// Settable before InitSDK; kept until UnInitSDK.
ZEGO_API bool SetUseTestEnv(bool useTestEnv);
ZEGO_API bool SetUser(const char* userId, const char* userName);
ZEGO_API bool SetRoomCallback(IRoomCallback* callback);
ZEGO_API bool SetLivePublisherCallback(ILivePublisherCallback* callback);
ZEGO_API bool SetLivePlayerCallback(ILivePlayerCallback* callback);
ZEGO_API bool SetDeviceStateCallback(AV::IZegoDeviceStateCallback* callback);
ZEGO_API bool SetAudioRecordCallback(AV::IZegoAudioRecordCallback* callback);
// Makes the folder when missing; false when it cannot be made. The file name "" is the default one.
ZEGO_API bool SetLogDir(const char* logDir, const char* logFileName);

// The sign is the application's key bytes; an empty one is refused.
ZEGO_API bool InitSDK(unsigned int appId, unsigned char* appSign, int signLength);
// Leaves the room and ends every SDK thread; forgets the callbacks.
ZEGO_API bool UnInitSDK();

// Joins the room (asynchronously) under the user set with SetUser; its id is the user's uid in decimal.
ZEGO_API bool LoginRoom(const char* roomId, int role, const char* roomName);
ZEGO_API bool LogoutRoom();

// Camera and microphone; settable before InitSDK and kept across sessions.
ZEGO_API bool SetVideoMirrorMode(int mode, int channel);
ZEGO_API bool SetVideoCaptureResolution(int width, int height, int channel);
ZEGO_API bool SetVideoEncodeResolution(int width, int height, int channel);
ZEGO_API bool EnableCamera(bool enable, int channel);
ZEGO_API bool MuteAudioPublish(bool mute, int channel);
ZEGO_API bool EnableAEC(bool enable);
// sampleRate 8000..48000, channels 1 or 2; mask ZEGO_AUDIO_RECORD_NONE stops the delivery.
ZEGO_API bool EnableSelectedAudioRecord(unsigned int mask, int sampleRate, int channels);
// The own camera's picture, rendered externally under the empty stream id (needs InitSDK).
ZEGO_API bool StartPreview(int channel);
ZEGO_API bool StopPreview(int channel);

ZEGO_API bool StartPublishing(const char* title, const char* streamId, int flag, const char* params);
ZEGO_API bool StopPublishing();
// A stream id is its publisher's uid in decimal; the play state callback tells whether it plays.
ZEGO_API bool StartPlayingStream(const char* streamId, void* view, const char* params);
ZEGO_API bool StopPlayingStream(const char* streamId);

}  // namespace LIVEROOM
}  // namespace ZEGO
