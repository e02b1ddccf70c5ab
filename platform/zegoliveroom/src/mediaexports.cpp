// The exported side-information, media-player, sound-level and external-render functions.
#include "sdk.h"

#include "zegoliveroom/externalrender.h"
#include "zegoliveroom/mediaplayer.h"
#include "zegoliveroom/mediasideinfo.h"
#include "zegoliveroom/soundlevel.h"

#include "rtcsim/wire.h"

#include <mutex>

using zegoliveroom::sdk;

namespace ZEGO {

namespace MEDIASIDEINFO {

bool SetMediaSideFlags(bool start, bool /*onlyAudioPublish*/, int /*mediaInfoType*/, int /*seiSendType*/,
                       int channelIndex) {
  // The flag lives in the session's media, so it fails before InitSDK and is lost at UnInitSDK.
  if (channelIndex != AV::PUBLISH_CHN_MAIN) return false;
  std::lock_guard<std::mutex> lock(sdk().mutex);
  if (!sdk().media) return false;
  sdk().media->setSideInfo(start);
  return true;
}

bool SendMediaSideInfo(const unsigned char* data, int length, bool /*packet*/, int channelIndex) {
  // Null, empty, or larger than rtcsim::kMaxDataPayload is refused before the lock is taken.
  if (channelIndex != AV::PUBLISH_CHN_MAIN || !data || length <= 0 ||
      static_cast<size_t>(length) > rtcsim::kMaxDataPayload) {
    return false;
  }
  std::lock_guard<std::mutex> lock(sdk().mutex);
  // Needs a session, side information started, a room, and a stream being published.
  if (!sdk().media || !sdk().media->sideInfo() || !sdk().room || sdk().room->published().empty()) return false;
  // The result is whatever the room's send returns.
  return sdk().room->sendSideInfo(data, static_cast<size_t>(length));
}

bool SetMediaSideCallback(IZegoMediaSideCallback* callback) {
  sdk().callbacks.mediaSide.set(callback);
  return true;
}

}  // namespace MEDIASIDEINFO

namespace MEDIAPLAYER {

namespace {

bool validIndex(int index) { return index >= 0 && index < kPlayerCount; }

}  // namespace

bool SetEventWithIndexCallback(IZegoMediaPlayerEventCallback* callback, int index) {
  if (!validIndex(index)) return false;
  sdk().callbacks.players[index].set(callback);
  return true;
}

bool Start(const char* path, bool repeat, int index) {
  // A null path is refused here; an empty path is handed to startPlayer.
  if (!path || !validIndex(index)) return false;
  std::lock_guard<std::mutex> lock(sdk().mutex);
  // An unreadable file still returns true here; the failure arrives as OnPlayError.
  return sdk().media && sdk().media->startPlayer(index, path, repeat);
}

bool Stop(int index) {
  std::lock_guard<std::mutex> lock(sdk().mutex);
  return sdk().media && sdk().media->stopPlayer(index);
}

bool Pause(int index) {
  std::lock_guard<std::mutex> lock(sdk().mutex);
  return sdk().media && sdk().media->pausePlayer(index);
}

bool Resume(int index) {
  std::lock_guard<std::mutex> lock(sdk().mutex);
  return sdk().media && sdk().media->resumePlayer(index);
}

}  // namespace MEDIAPLAYER

namespace SOUNDLEVEL {

bool SetSoundLevelCallback(IZegoSoundLevelCallback* callback) {
  sdk().callbacks.soundLevel.set(callback);
  return true;
}

bool SetSoundLevelMonitorCycle(unsigned int cycleMs) {
  // The bounds 100 and 3000 are both accepted. audioTick reads the value every 10 ms, so a new
  // cycle applies from its next check.
  if (cycleMs < 100 || cycleMs > 3000) return false;
  sdk().settings.update([&](zegoliveroom::MediaValues& values) { values.monitorCycleMs = cycleMs; });
  return true;
}

bool StartSoundLevelMonitor() {
  std::lock_guard<std::mutex> lock(sdk().mutex);
  // The monitoring flag lives in the session's media, so it must be started again after each
  // InitSDK.
  if (!sdk().media) return false;
  sdk().media->setMonitoring(true);
  return true;
}

bool StopSoundLevelMonitor() {
  std::lock_guard<std::mutex> lock(sdk().mutex);
  if (!sdk().media) return false;
  sdk().media->setMonitoring(false);
  return true;
}

}  // namespace SOUNDLEVEL

namespace EXTERNAL_RENDER {

bool EnableExternalRender(bool enable, int type) {
  // Disabling accepts any type; enabling accepts only DECODE_RGB_SERIES.
  if (enable && type != DECODE_RGB_SERIES) return false;
  // The atomic switch outlives sessions and is read before each conversion.
  sdk().callbacks.renderEnabled = enable;
  return true;
}

// The slot is not cleared by forgetSessionCallbacks, so this registration survives UnInitSDK.
void SetExternalRenderCallback(IZegoExternalRenderCallback2* callback) { sdk().callbacks.render.set(callback); }

}  // namespace EXTERNAL_RENDER

}  // namespace ZEGO
