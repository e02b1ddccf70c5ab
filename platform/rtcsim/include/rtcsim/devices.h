#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The devices the engines offer: the machine's real cameras, microphones and speakers (through Qt
// Multimedia) followed by the simulated ones: two cameras with distinct patterns, a microphone and a
// speaker. "LUM_RTC_DEVICES"="simulated" hides the real ones. Devices belong to the machine, so the list
// is one per process; a scripted unplug takes a device out of it until it is plugged in again.
namespace rtcsim {

enum class DeviceKind { Camera, Microphone, Speaker };

struct Device {
  std::string id;
  std::string name;
  DeviceKind kind = DeviceKind::Camera;
  bool simulated = true;
  int patternVariant = 0;  // cameras: the test pattern it shows
};

inline constexpr const char* kSimulatedCamera1 = "sim-camera-1";
inline constexpr const char* kSimulatedCamera2 = "sim-camera-2";
inline constexpr const char* kSimulatedMicrophone = "sim-microphone";
inline constexpr const char* kSimulatedSpeaker = "sim-speaker";

std::optional<DeviceKind> deviceKindFromName(const std::string& name);  // "camera", "microphone", "speaker"

class DeviceCatalog {
 public:
  static DeviceCatalog& instance();

  // Present devices of a kind, real ones first.
  std::vector<Device> devices(DeviceKind kind) const;
  std::optional<Device> find(DeviceKind kind, const std::string& id) const;
  // false for an id the catalogue never had.
  bool unplug(DeviceKind kind, const std::string& id);
  bool plug(DeviceKind kind, const std::string& id);
  // Back to every device present (tests).
  void reset();

  static bool realDevicesHidden();

 private:
  DeviceCatalog() = default;
  std::vector<Device> all() const;

  mutable std::mutex mutex_;
  mutable std::optional<std::vector<Device>> real_;
  std::set<std::string> unplugged_;
};

}  // namespace rtcsim
