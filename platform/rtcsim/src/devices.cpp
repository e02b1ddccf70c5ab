/*
 * Builds the one per-process device list: real devices are enumerated through Qt Multimedia on
 * first use and cached in real_, and the four simulated devices are appended on every call.
 * Unplugging is a set of kind-and-id keys that devices() filters out, so find() never returns an
 * unplugged device either. plug() and unplug() accept only ids the full list contains, and reset()
 * empties the set.
 */
#include "rtcsim/devices.h"

#include <QAudioDeviceInfo>
#include <QCameraInfo>

#include <cstdlib>
#include <cstring>

namespace rtcsim {

namespace {

// Keys by kind as well as id, so the same id under two kinds stays separate: camera "x" gives
// "0:x", speaker "x" gives "2:x".
std::string key(DeviceKind kind, const std::string& id) { return std::to_string(static_cast<int>(kind)) + ":" + id; }

std::vector<Device> realDevices() {
  std::vector<Device> devices;
  for (const QCameraInfo& camera : QCameraInfo::availableCameras()) {
    devices.push_back({camera.deviceName().toStdString(), camera.description().toStdString(), DeviceKind::Camera,
                       false, 0});
  }
  for (const QAudioDeviceInfo& input : QAudioDeviceInfo::availableDevices(QAudio::AudioInput)) {
    // Audio devices use deviceName as both id and name; cameras take the description as their
    // name.
    devices.push_back({input.deviceName().toStdString(), input.deviceName().toStdString(), DeviceKind::Microphone,
                       false, 0});
  }
  for (const QAudioDeviceInfo& output : QAudioDeviceInfo::availableDevices(QAudio::AudioOutput)) {
    devices.push_back({output.deviceName().toStdString(), output.deviceName().toStdString(), DeviceKind::Speaker,
                       false, 0});
  }
  return devices;
}

std::vector<Device> simulatedDevices() {
  return {
      {kSimulatedCamera1, "Simulated Camera 1", DeviceKind::Camera, true, 0},
      {kSimulatedCamera2, "Simulated Camera 2", DeviceKind::Camera, true, 1},
      {kSimulatedMicrophone, "Simulated Microphone", DeviceKind::Microphone, true, 0},
      {kSimulatedSpeaker, "Simulated Speaker", DeviceKind::Speaker, true, 0},
  };
}

}  // namespace

std::optional<DeviceKind> deviceKindFromName(const std::string& name) {
  if (name == "camera") return DeviceKind::Camera;
  if (name == "microphone") return DeviceKind::Microphone;
  if (name == "speaker") return DeviceKind::Speaker;
  return std::nullopt;
}

DeviceCatalog& DeviceCatalog::instance() {
  static DeviceCatalog catalog;
  return catalog;
}

bool DeviceCatalog::realDevicesHidden() {
  const char* value = std::getenv("LUM_RTC_DEVICES");
  return value && std::strcmp(value, "simulated") == 0;
}

std::vector<Device> DeviceCatalog::all() const {
  // The choice is made and cached on the first call, so a later change of LUM_RTC_DEVICES has no
  // effect. Callers hold mutex_; real_ is mutable because all() is const.
  if (!real_) real_ = realDevicesHidden() ? std::vector<Device>() : realDevices();
  std::vector<Device> devices = *real_;
  for (Device& device : simulatedDevices()) devices.push_back(std::move(device));
  return devices;
}

std::vector<Device> DeviceCatalog::devices(DeviceKind kind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Device> present;
  for (Device& device : all()) {
    if (device.kind == kind && !unplugged_.count(key(kind, device.id))) present.push_back(std::move(device));
  }
  return present;
}

std::optional<Device> DeviceCatalog::find(DeviceKind kind, const std::string& id) const {
  // Takes the lock through devices() rather than its own, since std::mutex cannot be locked twice
  // by one thread.
  for (Device& device : devices(kind)) {
    if (device.id == id) return device;
  }
  return std::nullopt;
}

bool DeviceCatalog::unplug(DeviceKind kind, const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Device& device : all()) {
    if (device.kind == kind && device.id == id) {
      // Unplugging twice is harmless; the set keeps one key.
      unplugged_.insert(key(kind, id));
      return true;
    }
  }
  return false;
}

bool DeviceCatalog::plug(DeviceKind kind, const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Device& device : all()) {
    if (device.kind == kind && device.id == id) {
      // Plugging a device that is present still returns true.
      unplugged_.erase(key(kind, id));
      return true;
    }
  }
  return false;
}

void DeviceCatalog::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Keeps the cached real devices; only the unplugged set is cleared.
  unplugged_.clear();
}

}  // namespace rtcsim
