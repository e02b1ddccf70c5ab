#pragma once

#include <set>
#include <string>
#include <vector>

namespace avtoolkit {

struct AudioDevice {
  std::string id;    // UTF-8
  std::string name;  // UTF-8
};

// The devices one interface works with, read once when it is made.
struct DeviceCatalog {
  std::vector<AudioDevice> recording;
  std::vector<AudioDevice> playout;
  int defaultRecording = 0;
  int defaultPlayout = 0;
  std::set<int> failingRecording;
  std::set<int> failingPlayout;
  int volume = 100;
  int micLevel = -1;  // none given
};

inline constexpr const char* kSimulatedMicrophone = "sim-microphone";
inline constexpr const char* kSimulatedSpeaker = "sim-speaker";

// The file named by "AVTOOLKIT_DEVICES" when set (an unreadable file lists no device), else the machine's,
// which are the simulated microphone and speaker alone under "LUM_RTC_DEVICES"="simulated".
DeviceCatalog loadDeviceCatalog();
DeviceCatalog deviceCatalogFromJson(const std::string& text);
DeviceCatalog machineDeviceCatalog();

}  // namespace avtoolkit
