// The exported room, publishing and playing functions: one SDK session per process between InitSDK and
// UnInitSDK, at most one room in it.
#include "sdk.h"

#include "zegoliveroom/liveroom.h"

#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>

namespace zegoliveroom {

// A function-local static is initialized exactly once, even when the first calls come from several
// threads at the same time.
Sdk& sdk() {
  static Sdk* instance = new Sdk;  // callbacks may still be cleared while the process exits
  return *instance;
}

}  // namespace zegoliveroom

namespace ZEGO {
namespace LIVEROOM {

namespace {

using zegoliveroom::sdk;

// Maps a null C string to "" because std::string must never be built from a null pointer.
std::string text(const char* value) { return value ? value : ""; }

}  // namespace

bool SetUseTestEnv(bool useTestEnv) {
  std::lock_guard<std::mutex> lock(sdk().mutex);
  sdk().testEnvironment = useTestEnv;
  return true;
}

bool SetUser(const char* userId, const char* userName) {
  // A null or empty user id is refused, while a null user name becomes "". InitSDK and LoginRoom
  // later parse the id with uidOfStreamId.
  if (!userId || !*userId) return false;
  std::lock_guard<std::mutex> lock(sdk().mutex);
  sdk().userId = userId;
  sdk().userName = text(userName);
  return true;
}

bool SetRoomCallback(IRoomCallback* callback) {
  // The callback setters go straight to the slot without sdk().mutex, so they work before InitSDK
  // and after UnInitSDK.
  sdk().callbacks.room.set(callback);
  return true;
}

bool SetLivePublisherCallback(ILivePublisherCallback* callback) {
  sdk().callbacks.publisher.set(callback);
  return true;
}

bool SetLivePlayerCallback(ILivePlayerCallback* callback) {
  sdk().callbacks.player.set(callback);
  return true;
}

bool SetDeviceStateCallback(AV::IZegoDeviceStateCallback* callback) {
  sdk().callbacks.deviceState.set(callback);
  return true;
}

bool SetAudioRecordCallback(AV::IZegoAudioRecordCallback* callback) {
  sdk().callbacks.audioRecord.set(callback);
  return true;
}

bool SetLogDir(const char* logDir, const char* /*logFileName*/) {
  const std::string folder = text(logDir);
  if (folder.empty()) return false;
  // Each missing level in turn, as mkdir -p does.
  for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
    // Starting the search at 1 skips the leading slash of an absolute path. For "/a/b", the first
    // part is "/a" (slash at 2); the next search finds npos, so the whole "/a/b" is made and the
    // loop breaks.
    const std::string part = folder.substr(0, at);
    // EEXIST is accepted so that levels already present do not fail the call; any other mkdir
    // error does.
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (at == std::string::npos) break;
  }
  struct stat info {};
  // mkdir also reports EEXIST when a level exists as a plain file, so the final path is checked to
  // be a directory.
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  std::lock_guard<std::mutex> lock(sdk().mutex);
  sdk().logDir = folder;
  return true;
}

bool SetVideoMirrorMode(int mode, int channel) {
  // Only modes 0..3 on the main channel are accepted; a refused call leaves the settings
  // unchanged.
  if (channel != AV::PUBLISH_CHN_MAIN || mode < 0 || mode > 3) return false;
  // LocalMedia reads the settings on every tick, so the change shows from the next frame and
  // survives across sessions.
  sdk().settings.update([&](zegoliveroom::MediaValues& values) { values.mirrorMode = mode; });
  return true;
}

namespace {

bool validSize(int width, int height) {
  // Width must be 64..kMaxPictureSide and height 8..kMaxPictureSide: 640x480 passes, 32x480 fails.
  return width >= 64 && height >= 8 && width <= rtcsim::kMaxPictureSide && height <= rtcsim::kMaxPictureSide;
}

}  // namespace

bool SetVideoCaptureResolution(int width, int height, int channel) {
  if (channel != AV::PUBLISH_CHN_MAIN || !validSize(width, height)) return false;
  sdk().settings.update([&](zegoliveroom::MediaValues& values) {
    values.captureWidth = width;
    values.captureHeight = height;
  });
  return true;
}

bool SetVideoEncodeResolution(int width, int height, int channel) {
  if (channel != AV::PUBLISH_CHN_MAIN || !validSize(width, height)) return false;
  sdk().settings.update([&](zegoliveroom::MediaValues& values) {
    values.encodeWidth = width;
    values.encodeHeight = height;
  });
  return true;
}

bool EnableCamera(bool enable, int channel) {
  if (channel != AV::PUBLISH_CHN_MAIN) return false;
  sdk().settings.update([&](zegoliveroom::MediaValues& values) { values.camera = enable; });
  return true;
}

bool MuteAudioPublish(bool mute, int channel) {
  if (channel != AV::PUBLISH_CHN_MAIN) return false;
  sdk().settings.update([&](zegoliveroom::MediaValues& values) { values.audioMuted = mute; });
  return true;
}

bool EnableAEC(bool enable) {
  sdk().settings.update([&](zegoliveroom::MediaValues& values) { values.echoCancellation = enable; });
  return true;
}

bool EnableSelectedAudioRecord(unsigned int mask, int sampleRate, int channels) {
  // Any bit other than ZEGO_AUDIO_RECORD_CAP refuses the call. Mask 0 stops the delivery and skips
  // the rate and channel check.
  if (mask & ~static_cast<unsigned int>(AV::ZEGO_AUDIO_RECORD_CAP)) return false;
  if (mask && (sampleRate < 8000 || sampleRate > 48000 || (channels != 1 && channels != 2))) return false;
  sdk().settings.update([&](zegoliveroom::MediaValues& values) {
    values.recordMask = mask;
    // Rate and channels only change while recording is on; with mask 0, audioTick makes 44100 Hz
    // mono instead.
    if (mask) {
      values.recordRate = sampleRate;
      values.recordChannels = channels;
    }
  });
  return true;
}

bool StartPreview(int channel) {
  if (channel != AV::PUBLISH_CHN_MAIN) return false;
  std::lock_guard<std::mutex> lock(sdk().mutex);
  // Preview state lives in the session's media, so before InitSDK the call fails and nothing is
  // remembered.
  if (!sdk().media) return false;
  sdk().media->setPreview(true);
  return true;
}

bool StopPreview(int channel) {
  if (channel != AV::PUBLISH_CHN_MAIN) return false;
  std::lock_guard<std::mutex> lock(sdk().mutex);
  if (!sdk().media) return false;
  sdk().media->setPreview(false);
  return true;
}

bool InitSDK(unsigned int appId, unsigned char* appSign, int signLength) {
  // Only the presence of the sign is checked; only appId is kept.
  if (!appSign || signLength <= 0) return false;
  std::lock_guard<std::mutex> lock(sdk().mutex);
  // A repeated InitSDK leaves the room and stops the old media before replacing it, so two sets of
  // media clocks never run together.
  sdk().leaveRoom();
  if (sdk().media) sdk().media->stop();
  uint32_t ownUid = 0;
  // If the user id does not parse, or no user was set, ownUid stays 0.
  zegoliveroom::uidOfStreamId(sdk().userId, ownUid);
  sdk().media = std::make_unique<zegoliveroom::LocalMedia>(sdk().callbacks, sdk().settings, ownUid);
  sdk().media->start();
  sdk().appId = appId;
  // initialized becomes true only after the media clocks have started.
  sdk().initialized = true;
  return true;
}

bool UnInitSDK() {
  bool was = false;
  {
    std::lock_guard<std::mutex> lock(sdk().mutex);
    // was reports whether a session ran, so a second UnInitSDK returns false.
    was = sdk().initialized;
    sdk().leaveRoom();
    if (sdk().media) sdk().media->stop();
    sdk().media.reset();
    sdk().initialized = false;
  }
  // Done after the lock is released. The render callback and its switch are not cleared, so they
  // carry into the next session.
  sdk().callbacks.forgetSessionCallbacks();
  return was;
}

bool LoginRoom(const char* roomId, int /*role*/, const char* /*roomName*/) {
  if (!roomId || !*roomId) return false;
  std::lock_guard<std::mutex> lock(sdk().mutex);
  // Requires InitSDK and a user id. A room already joined is left first, so at most one room
  // exists.
  if (!sdk().initialized || sdk().userId.empty()) return false;
  sdk().leaveRoom();
  rtcsim::SessionConfig config;
  config.relayUrl = rtcsim::relayUrlFromEnvironment();
  config.sdk = "zego";
  config.appId = std::to_string(sdk().appId);
  config.channel = roomId;
  uint32_t uid = 0;
  // When the user id is not a decimal uid, config.uid keeps its default.
  if (zegoliveroom::uidOfStreamId(sdk().userId, uid)) config.uid = uid;
  sdk().room = std::make_shared<zegoliveroom::Room>(sdk().callbacks, std::move(config));
  sdk().room->start();
  // The media holds the room through a shared pointer, so a tick that already took it keeps it
  // alive even if leaveRoom runs meanwhile.
  sdk().media->setRoom(sdk().room);
  return true;
}

bool LogoutRoom() {
  std::lock_guard<std::mutex> lock(sdk().mutex);
  if (!sdk().room) return false;
  sdk().leaveRoom();
  return true;
}

bool StartPublishing(const char* /*title*/, const char* streamId, int /*flag*/, const char* /*params*/) {
  if (!streamId || !*streamId) return false;
  std::lock_guard<std::mutex> lock(sdk().mutex);
  if (!sdk().room) return false;
  // A joined room is required; the stream id is passed on unchanged.
  sdk().room->publish(streamId);
  return true;
}

bool StopPublishing() {
  std::lock_guard<std::mutex> lock(sdk().mutex);
  if (!sdk().room) return false;
  sdk().room->stopPublishing();
  return true;
}

bool StartPlayingStream(const char* streamId, void* /*view*/, const char* /*params*/) {
  if (!streamId || !*streamId) return false;
  std::lock_guard<std::mutex> lock(sdk().mutex);
  if (!sdk().room) return false;
  sdk().room->play(streamId);
  return true;
}

bool StopPlayingStream(const char* streamId) {
  // Unlike StartPlayingStream, an empty id is not refused here but handed to the room.
  if (!streamId) return false;
  std::lock_guard<std::mutex> lock(sdk().mutex);
  // False when there is no room or when the room's stopPlaying refuses the id.
  return sdk().room && sdk().room->stopPlaying(streamId);
}

}  // namespace LIVEROOM
}  // namespace ZEGO
