/*
 * Handles observer registration, device selection and volume, the playback and recording tests,
 * simulated device events, and the per-remote levels that links report for volume indication.
 * Settings are stored under mutex_ for the clocks to read, while remote levels use levelMutex_.
 * deviceEvent changes or looks up the shared device catalog first and calls the handler only if
 * that step succeeds.
 */
#include "engine.h"

#include "calllog.h"

#include "platform/plaintext.h"

// Media observers, devices and their events, and the remote levels the volume indication reports.
namespace agorartc {

using platform::textOrEmpty;

using agora::rtc::IRtcEngineEventHandler;

int Engine::registerAudioObserver(agora::media::IAudioFrameObserver* observer) {
  recordCall("registerAudioFrameObserver", {observer ? "observer" : "null"});
  audioObserver_.set(observer);
  return 0;
}

int Engine::registerVideoObserver(agora::media::IVideoFrameObserver* observer) {
  recordCall("registerVideoFrameObserver", {observer ? "observer" : "null"});
  videoObserver_.set(observer);
  return 0;
}

std::string Engine::currentDevice(rtcsim::DeviceKind kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  // operator[] yields an empty id for a kind that has no selection.
  return selected_[kind];
}

int Engine::selectDevice(rtcsim::DeviceKind kind, const char* id) {
  recordCall("setDevice", {std::to_string(static_cast<int>(kind)), textOrEmpty(id)});
  // The id must exist in the catalog for that kind; a disabled device can still be selected.
  if (!id || !rtcsim::DeviceCatalog::instance().find(kind, id)) return -agora::rtc::kErrInvalidArgument;
  std::lock_guard<std::mutex> lock(mutex_);
  selected_[kind] = id;
  return 0;
}

int Engine::setDeviceVolume(rtcsim::DeviceKind kind, int volume) {
  // Volumes are limited to 0..255.
  if (volume < 0 || volume > 255) return -agora::rtc::kErrInvalidArgument;
  std::lock_guard<std::mutex> lock(mutex_);
  volumes_[kind] = volume;
  return 0;
}

int Engine::deviceVolume(rtcsim::DeviceKind kind, int* volume) {
  if (!volume) return -agora::rtc::kErrInvalidArgument;
  std::lock_guard<std::mutex> lock(mutex_);
  *volume = volumes_[kind];
  return 0;
}

int Engine::startPlaybackTest(const char* path) {
  recordCall("startPlaybackDeviceTest", {textOrEmpty(path)});
  bool readable = false;
  // The play time is discarded; all that matters is whether the file can be read.
  EffectPlayer::playTime(textOrEmpty(path), readable);
  if (!readable) return -agora::rtc::kErrInvalidArgument;
  std::lock_guard<std::mutex> lock(mutex_);
  playbackTest_ = true;
  return 0;
}

int Engine::stopPlaybackTest() {
  std::lock_guard<std::mutex> lock(mutex_);
  playbackTest_ = false;
  return 0;
}

int Engine::startRecordingTest(int intervalMs) {
  recordCall("startRecordingDeviceTest", {std::to_string(intervalMs)});
  // Intervals under 10 ms, the audio clock's period, are rejected; stopRecordingTest sets 0, which
  // turns the test off.
  if (intervalMs < 10) return -agora::rtc::kErrInvalidArgument;
  std::lock_guard<std::mutex> lock(mutex_);
  recordingTestIntervalMs_ = intervalMs;
  return 0;
}

int Engine::stopRecordingTest() {
  std::lock_guard<std::mutex> lock(mutex_);
  recordingTestIntervalMs_ = 0;
  return 0;
}

// An unknown kind or event, or a catalog step that fails, returns without logging and without a
// callback. A "plugged" event clears the device's disabled mark, and a "switched" event also makes
// that device the current one.
void Engine::deviceEvent(const std::string& kindName, const std::string& id, const std::string& event) {
  const auto kind = rtcsim::deviceKindFromName(kindName);
  if (!kind) return;
  auto& catalog = rtcsim::DeviceCatalog::instance();
  int state = 0;
  if (event == "unplugged") {
    // An unplug changes only the catalog and leaves disabledDevices_ and selected_ untouched.
    if (!catalog.unplug(*kind, id)) return;
    state = agora::rtc::kDeviceUnplugged;
  } else if (event == "plugged") {
    if (!catalog.plug(*kind, id)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    disabledDevices_.erase(id);
    state = agora::rtc::kDeviceActive;
  } else if (event == "disabled") {
    if (!catalog.find(*kind, id)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    disabledDevices_.insert(id);
    state = agora::rtc::kDeviceDisabled;
  } else if (event == "switched") {
    if (!catalog.find(*kind, id)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    selected_[*kind] = id;
    disabledDevices_.erase(id);
    state = agora::rtc::kDeviceActive;
  } else {
    return;
  }
  log_.write("deviceEvent", kindName + " " + id + " " + event);
  // Cameras map to the video capture type, microphones to recording, and any other kind to
  // playout.
  const int type = *kind == rtcsim::DeviceKind::Camera       ? agora::rtc::kVideoCaptureDevice
                   : *kind == rtcsim::DeviceKind::Microphone ? agora::rtc::kAudioRecordingDevice
                                                             : agora::rtc::kAudioPlayoutDevice;
  // The handler is called directly on the caller's thread rather than posted to the event thread.
  handler_.call([&](IRtcEngineEventHandler* handler) {
    if (*kind == rtcsim::DeviceKind::Camera) {
      handler->onVideoDeviceStateChanged(id.c_str(), type, state);
    } else {
      handler->onAudioDeviceStateChanged(id.c_str(), type, state);
    }
  });
}

void Engine::noteRemoteLevel(agora::rtc::uid_t uid, int level) {
  std::lock_guard<std::mutex> lock(levelMutex_);
  // Keeps the highest level for each remote until indicateVolumes clears the map. A new remote
  // starts at 0 through operator[], so a reported level of -5 is stored as 0.
  int& kept = remoteLevels_[uid];
  kept = std::max(kept, level);
}

void Engine::forgetRemote(agora::rtc::uid_t uid) {
  std::lock_guard<std::mutex> lock(levelMutex_);
  // A remote removed here is left out of the next indication.
  remoteLevels_.erase(uid);
}

}  // namespace agorartc
