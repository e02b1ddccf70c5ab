// The audio device interface over the device catalogue: lists, choices, one volume and the two tests.
#include "avtoolkit/audiodevices.h"
#include "devicescatalog.h"
#include "devicetests.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace avtoolkit {
namespace {

// Last microphone level given to mic-test receivers. It is shared by every interface and by
// LUMDeviceSetMicLevel. It is atomic because the ticking thread reads it while other threads set
// it.
std::atomic<int> g_micLevel{0};

// The mic test reports once each interval, so ten times a second.
constexpr int kMicLevelIntervalMs = 100;
// Playout test length used when AVTOOLKIT_PLAYOUT_MS is unset, empty or not accepted.
constexpr int kDefaultPlayoutMs = 3000;

// Copies a UTF-8 text into a 256-byte buffer; a longer text is cut before a whole character.
void copyText(const std::string& text, char* out) {
  // At most 255 bytes are copied, leaving index 255 for the terminator. A text of up to 255 bytes
  // is copied whole. A longer text is cut back while the first dropped byte is a continuation byte
  // (10xxxxxx), so a split character is dropped entirely.
  size_t length = std::min<size_t>(text.size(), 255);
  while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
}

// Only a whole decimal number from 0 to 600000 is accepted. "2500" gives 2500, while "2500ms",
// "-1" or "700000" give 3000.
int playoutMilliseconds() {
  const char* text = std::getenv("AVTOOLKIT_PLAYOUT_MS");
  if (!text || !*text) return kDefaultPlayoutMs;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return (*end == '\0' && value >= 0 && value <= 600000) ? static_cast<int>(value) : kDefaultPlayoutMs;
}

// True only for an existing regular file. A null or empty path, a folder or a missing file fails
// the playout test before it starts.
bool isReadableFile(const char* path) {
  struct stat info {};
  return path && *path && ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// One object serves all three interfaces, and each accessor returns this through a private base.
// The catalogue is read once, at construction. Device choices and volume live only in this object
// and are checked only against catalogue indexes. Each test runs on its own ticking thread.
class LiveStreamInterface final : public ILUMLiveStreamSDKInterface,
                                  private ILUMAudioDevices,
                                  private ILUMMicTest,
                                  private ILUMDeviceSettings {
 public:
  // The catalogue defaults are taken unchecked here; the getters check them later. A micLevel of
  // -1 means none was given and leaves the shared level as it was.
  LiveStreamInterface() : m_catalog(loadDeviceCatalog()) {
    m_recordingIndex = m_catalog.defaultRecording;
    m_playoutIndex = m_catalog.defaultPlayout;
    m_volume = m_catalog.volume;
    if (m_catalog.micLevel >= 0) g_micLevel = m_catalog.micLevel;
  }
  ~LiveStreamInterface() override {
    m_micTest.stop();
    m_playoutTest.stop();
  }

  /* ILUMLiveStreamSDKInterface */
  ILUMAudioDevices* audioDevices() override { return this; }
  ILUMMicTest* micTest() override { return this; }
  ILUMDeviceSettings* deviceSettings() override { return this; }

 private:
  /* ILUMAudioDevices */
  int recordingCount() override { return static_cast<int>(m_catalog.recording.size()); }
  // Returns -1 for a bad index, a null buffer or an index listed as failing in the catalogue.
  // Otherwise both 256-byte buffers are filled.
  int recordingDevice(int index, char name[256], char id[256]) override {
    return describe(m_catalog.recording, m_catalog.failingRecording, index, name, id);
  }
  int playoutCount() override { return static_cast<int>(m_catalog.playout.size()); }
  int playoutDevice(int index, char name[256], char id[256]) override {
    return describe(m_catalog.playout, m_catalog.failingPlayout, index, name, id);
  }
  // The unnamed ints are ignored. The file is only checked to be a regular file, and the chosen
  // playout device is neither changed nor consulted.
  int startPlayoutTest(int playoutIndex, const char* utf8Path, int, int, ILUMDeviceEvent* receiver, int) override {
    if (!receiver || !validIndex(m_catalog.playout, playoutIndex) || !isReadableFile(utf8Path)) return -1;
    m_playoutTest.stop();
    // The test plays for a fixed time, then tells the receiver once that it has ended.
    const int duration = playoutMilliseconds();
    // The tick returns false, so the thread ends after its first interval. The receiver gets one
    // onPlayoutTestEnd after the set time, or none if the test is stopped first.
    m_playoutTest.start(duration, [receiver] {
      receiver->onPlayoutTestEnd();
      return false;
    });
    return 0;
  }
  int stopPlayoutTest() override {
    m_playoutTest.stop();
    return 0;
  }

  /* ILUMMicTest */
  int start(ILUMDeviceEvent* receiver) override {
    // The mic test is refused only when the catalogue lists no recording device; the chosen index
    // plays no part.
    if (!receiver || m_catalog.recording.empty()) return -1;
    // Each tick returns true, so reports continue until stop, a new start or destruction.
    m_micTest.start(kMicLevelIntervalMs, [receiver] {
      receiver->onMicLevel(g_micLevel.load());
      return true;
    });
    return 0;
  }
  int stop() override {
    m_micTest.stop();
    return 0;
  }

  /* ILUMDeviceSettings */
  int setRecordingDevice(int index) override {
    // An index outside the list is refused, and the earlier choice is kept.
    if (!validIndex(m_catalog.recording, index)) return -1;
    m_recordingIndex = index;
    return 0;
  }
  int getRecordingDevice(int* index) override {
    // The stored index is checked again because the catalogue default was taken unchecked. With no
    // recording devices this returns -1.
    if (!index || !validIndex(m_catalog.recording, m_recordingIndex)) return -1;
    *index = m_recordingIndex;
    return 0;
  }
  int setPlayoutDevice(int index) override {
    if (!validIndex(m_catalog.playout, index)) return -1;
    m_playoutIndex = index;
    return 0;
  }
  int getPlayoutDevice(int* index) override {
    if (!index || !validIndex(m_catalog.playout, m_playoutIndex)) return -1;
    *index = m_playoutIndex;
    return 0;
  }
  // Only 0 to 100 is accepted. A value of 101 or -1 returns -1 and keeps the old volume.
  int setVolume(int volume) override {
    if (volume < 0 || volume > 100) return -1;
    m_volume = volume;
    return 0;
  }
  int getVolume(int* volume) override {
    if (!volume) return -1;
    *volume = m_volume;
    return 0;
  }

  static bool validIndex(const std::vector<AudioDevice>& devices, int index) {
    return index >= 0 && index < static_cast<int>(devices.size());
  }
  static int describe(const std::vector<AudioDevice>& devices, const std::set<int>& failing, int index, char* name,
                      char* id) {
    // Shared by both lists. A device listed as failing exists in the count but cannot be
    // described.
    if (!name || !id || !validIndex(devices, index) || failing.count(index)) return -1;
    copyText(devices[index].name, name);
    copyText(devices[index].id, id);
    return 0;
  }

  DeviceCatalog m_catalog;
  int m_recordingIndex = 0;
  int m_playoutIndex = 0;
  int m_volume = 100;
  TickingThread m_micTest;
  TickingThread m_playoutTest;
};

}  // namespace
}  // namespace avtoolkit

// Each call makes a new interface with its own catalogue load.
ILUMLiveStreamSDKInterface* LUMLiveStreamInterfaceCreate() { return new avtoolkit::LiveStreamInterface(); }

// Takes the pointer's address so it can null it. A null or already-null pointer is a no-op. The
// cast assumes the object came from LUMLiveStreamInterfaceCreate.
void LUMLiveStreamInterfaceDestory(ILUMLiveStreamSDKInterface** toolkit) {
  if (!toolkit || !*toolkit) return;
  delete static_cast<avtoolkit::LiveStreamInterface*>(*toolkit);
  *toolkit = nullptr;
}

// Out-of-range levels are clamped, so 150 becomes 100 and -5 becomes 0. Running mic tests report
// the new level at their next tick.
void LUMDeviceSetMicLevel(int level) { avtoolkit::g_micLevel = std::clamp(level, 0, 100); }
