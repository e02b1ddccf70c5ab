// The audio device interface over a device file: lists with UTF-8 names, failing indexes, defaults and
// choices, one volume, the microphone level reports from the toolkit's thread, the speaker test's end and
// its refusal of a missing file.
#include "avtoolkit/audiodevices.h"
#include "testenvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The device catalogue the fixture writes: three recording and two playout devices, some with
// multibyte UTF-8 names compared byte for byte below. Index 1 of the recording list is marked
// failing, and defaults of 2 and 1 and a volume of 40 are what the settings test reads back.
const char kDevices[] = R"({
  "recording": [{"id": "mic-0", "name": "内置麦克风"}, {"id": "mic-1", "name": "broken"}, {"id": "mic-2", "name": "USB"}],
  "playout": [{"id": "spk-0", "name": "Speakers"}, {"id": "spk-1", "name": "耳机"}],
  "defaultRecording": 2, "defaultPlayout": 1, "failingRecording": [1], "volume": 40
})";

// Collects the toolkit's callbacks: each test end and each microphone level is recorded with the
// calling thread's id under one mutex, then `changed` is notified so a waiting test thread wakes.
class Receiver : public ILUMDeviceEvent {
 public:
  void onRecordingDeviceChanged() override {}
  void onPlayoutDeviceChanged() override {}
  void onPlayoutTestProgress(int) override {}
  void onPlayoutTestEnd() override {
    std::lock_guard<std::mutex> lock(mutex);
    ++ends;
    threads.push_back(std::this_thread::get_id());
    changed.notify_all();
  }
  void onRecordingTestEnd() override {}
  void onMicLevel(int level) override {
    std::lock_guard<std::mutex> lock(mutex);
    levels.push_back(level);
    threads.push_back(std::this_thread::get_id());
    changed.notify_all();
  }
  template <class Condition>
  bool waitFor(Condition condition) {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate runs with the mutex held, so conditions may read the fields directly. It is
    // rechecked on every wake, and the call gives false if it still fails after 20 seconds.
    return changed.wait_for(lock, std::chrono::seconds(20), condition);
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> levels;
  int ends = 0;
  std::vector<std::thread::id> threads;
};

class AudioDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = lumtest::tempHome() + "/devices.json";
    // The file and the variable are set before the interface is created, because creation reads
    // the catalogue named by AVTOOLKIT_DEVICES.
    std::ofstream(file_) << kDevices;
    ::setenv("AVTOOLKIT_DEVICES", file_.c_str(), 1);
    toolkit_ = LUMLiveStreamInterfaceCreate();
    ASSERT_NE(toolkit_, nullptr);
  }
  void TearDown() override {
    // Destroy takes the pointer's address and must leave it null, as the next line checks.
    LUMLiveStreamInterfaceDestory(&toolkit_);
    EXPECT_EQ(toolkit_, nullptr);
    ::unsetenv("AVTOOLKIT_DEVICES");
    ::unsetenv("AVTOOLKIT_PLAYOUT_MS");
  }

  std::string file_;
  ILUMLiveStreamSDKInterface* toolkit_ = nullptr;
};

TEST_F(AudioDevices, ListsNamesIdsAndFailingIndexes) {
  ILUMAudioDevices* devices = toolkit_->audioDevices();
  ASSERT_EQ(devices->recordingCount(), 3);
  ASSERT_EQ(devices->playoutCount(), 2);
  char name[256];
  char id[256];
  ASSERT_EQ(devices->recordingDevice(0, name, id), 0);
  EXPECT_STREQ(name, "内置麦克风");
  EXPECT_STREQ(id, "mic-0");
  // Index 1 is within the count of 3 but is listed under failingRecording, so it is refused. Index
  // 3 is one past the end and -1 is negative.
  EXPECT_NE(devices->recordingDevice(1, name, id), 0);
  EXPECT_NE(devices->recordingDevice(3, name, id), 0);
  EXPECT_NE(devices->recordingDevice(-1, name, id), 0);
  ASSERT_EQ(devices->playoutDevice(1, name, id), 0);
  EXPECT_STREQ(name, "耳机");
  EXPECT_STREQ(id, "spk-1");
}

TEST_F(AudioDevices, LongNamesAreCutBeforeAWholeCharacter) {
  std::string longName;
  // Each character is 3 bytes in UTF-8, so 100 of them make 300 bytes, more than the 256-byte
  // buffer holds.
  for (int i = 0; i < 100; ++i) longName += "麦";  // 300 bytes
  // This overwrites the fixture's file; only an interface created afterwards, like `other`, reads
  // the new catalogue.
  std::ofstream(file_) << R"({"recording": [{"id": "x", "name": ")" << longName << R"("}]})";
  ILUMLiveStreamSDKInterface* other = LUMLiveStreamInterfaceCreate();
  char name[256];
  char id[256];
  ASSERT_EQ(other->audioDevices()->recordingDevice(0, name, id), 0);
  // The buffer leaves room for 255 bytes plus the terminator, and 255 / 3 = 85, so the cut falls
  // exactly on a character boundary.
  EXPECT_EQ(std::string(name), longName.substr(0, 255));  // 85 whole characters
  LUMLiveStreamInterfaceDestory(&other);
}

TEST_F(AudioDevices, DefaultsChoicesAndOneVolume) {
  ILUMDeviceSettings* settings = toolkit_->deviceSettings();
  int index = -1;
  ASSERT_EQ(settings->getRecordingDevice(&index), 0);
  // This is defaultRecording from kDevices, before any choice is made.
  EXPECT_EQ(index, 2);
  ASSERT_EQ(settings->getPlayoutDevice(&index), 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(settings->setRecordingDevice(0), 0);
  // 3 equals the recording count, so it is out of range; the refused call leaves the earlier
  // choice of 0, as the next check shows.
  EXPECT_NE(settings->setRecordingDevice(3), 0);
  ASSERT_EQ(settings->getRecordingDevice(&index), 0);
  EXPECT_EQ(index, 0);
  EXPECT_NE(settings->setPlayoutDevice(-1), 0);

  int volume = -1;
  ASSERT_EQ(settings->getVolume(&volume), 0);
  EXPECT_EQ(volume, 40);
  EXPECT_EQ(settings->setVolume(75), 0);
  // 101 lies above the 0–100 range, so the volume stays at 75.
  EXPECT_NE(settings->setVolume(101), 0);
  ASSERT_EQ(settings->getVolume(&volume), 0);
  EXPECT_EQ(volume, 75);
}

TEST_F(AudioDevices, MicTestReportsTheSetLevelFromItsOwnThread) {
  Receiver receiver;
  // The level is set before the test starts, so reports should settle at 100; the wait accepts the
  // first report that reads 100.
  LUMDeviceSetMicLevel(100);
  ASSERT_EQ(toolkit_->micTest()->start(&receiver), 0);
  ASSERT_TRUE(receiver.waitFor([&] { return !receiver.levels.empty() && receiver.levels.back() == 100; }));
  LUMDeviceSetMicLevel(50);
  // levels is already non-empty from the previous wait, so back() has an element.
  ASSERT_TRUE(receiver.waitFor([&] { return receiver.levels.back() == 50; }));
  EXPECT_EQ(toolkit_->micTest()->stop(), 0);
  size_t count = 0;
  {
    std::lock_guard<std::mutex> lock(receiver.mutex);
    count = receiver.levels.size();
    // Every recorded report must have come from a thread other than the test's own.
    for (const auto& thread : receiver.threads) EXPECT_NE(thread, std::this_thread::get_id());
  }
  // Stopped means no later report.
  toolkit_->micTest()->stop();
  // After a second stop, the count taken under the lock above must not have grown.
  std::lock_guard<std::mutex> lock(receiver.mutex);
  EXPECT_EQ(receiver.levels.size(), count);
}

TEST_F(AudioDevices, PlayoutTestEndsOnceAfterItsTimeAndRefusesAMissingFile) {
  const std::string sound = lumtest::tempHome() + "/sound.aac";
  std::ofstream(sound) << "sound";
  Receiver receiver;
  ILUMAudioDevices* devices = toolkit_->audioDevices();
  // Three refusals in turn: a path that does not exist, playout index 5 against a count of 2, and
  // an empty path.
  EXPECT_NE(devices->startPlayoutTest(0, (lumtest::tempHome() + "/missing.aac").c_str(), 10000, 100, &receiver, 0), 0);
  EXPECT_NE(devices->startPlayoutTest(5, sound.c_str(), 10000, 100, &receiver, 0), 0);
  EXPECT_NE(devices->startPlayoutTest(0, "", 10000, 100, &receiver, 0), 0);

  ::setenv("AVTOOLKIT_PLAYOUT_MS", "20", 1);
  // AVTOOLKIT_PLAYOUT_MS is set after the interface was created, so the playout length is read
  // when the test starts; 20 ms makes it end quickly.
  ASSERT_EQ(devices->startPlayoutTest(1, sound.c_str(), 10000, 100, &receiver, 0), 0);
  ASSERT_TRUE(receiver.waitFor([&] { return receiver.ends == 1; }));
  EXPECT_EQ(devices->stopPlayoutTest(), 0);
  // Stopping after the end must not report a second end.
  EXPECT_EQ(receiver.ends, 1);
  // The first recorded thread is the one that delivered the end.
  EXPECT_NE(receiver.threads.front(), std::this_thread::get_id());

  // A test stopped before its end reports nothing.
  ::setenv("AVTOOLKIT_PLAYOUT_MS", "600000", 1);
  // At 600000 ms the test cannot finish before the stop, so `ends` stays at 1.
  ASSERT_EQ(devices->startPlayoutTest(1, sound.c_str(), 10000, 100, &receiver, 0), 0);
  EXPECT_EQ(devices->stopPlayoutTest(), 0);
  EXPECT_EQ(receiver.ends, 1);
}

TEST_F(AudioDevices, UnreadableDeviceFileListsNothing) {
  ::setenv("AVTOOLKIT_DEVICES", (lumtest::tempHome() + "/none.json").c_str(), 1);
  ILUMLiveStreamSDKInterface* other = LUMLiveStreamInterfaceCreate();
  // A named file that cannot be read gives empty lists rather than falling back to the machine's
  // devices.
  EXPECT_EQ(other->audioDevices()->recordingCount(), 0);
  EXPECT_EQ(other->audioDevices()->playoutCount(), 0);
  Receiver receiver;
  // With no recording device, the microphone test cannot start.
  EXPECT_NE(other->micTest()->start(&receiver), 0);
  LUMLiveStreamInterfaceDestory(&other);
}

// Without a device file the machine's devices are listed (none at all on a machine without sound); each
// listed device answers with a name and an id, and the defaults lie inside the lists.
TEST(MachineDevices, AreListedWhenNoFileIsNamed) {
  ::unsetenv("AVTOOLKIT_DEVICES");
  ILUMLiveStreamSDKInterface* toolkit = LUMLiveStreamInterfaceCreate();
  ILUMAudioDevices* devices = toolkit->audioDevices();
  char name[256];
  char id[256];
  for (int i = 0; i < devices->recordingCount(); ++i) {
    ASSERT_EQ(devices->recordingDevice(i, name, id), 0);
    EXPECT_STRNE(id, "");
  }
  for (int i = 0; i < devices->playoutCount(); ++i) {
    ASSERT_EQ(devices->playoutDevice(i, name, id), 0);
    EXPECT_STRNE(id, "");
  }
  int index = -1;
  // Getting the default succeeds exactly when the matching list has at least one device.
  EXPECT_EQ(toolkit->deviceSettings()->getRecordingDevice(&index) == 0, devices->recordingCount() > 0);
  EXPECT_EQ(toolkit->deviceSettings()->getPlayoutDevice(&index) == 0, devices->playoutCount() > 0);
  LUMLiveStreamInterfaceDestory(&toolkit);
}

// With the RTC stand-ins' simulated devices the toolkit offers their microphone and speaker alone, chosen
// and testable, whatever the machine has.
TEST(MachineDevices, AreTheSimulatedOnesWhenTheRtcDevicesAre) {
  ::unsetenv("AVTOOLKIT_DEVICES");
  ::setenv("LUM_RTC_DEVICES", "simulated", 1);
  // LUM_RTC_DEVICES is read at creation; unsetting it right afterwards does not change this
  // interface's devices.
  ILUMLiveStreamSDKInterface* toolkit = LUMLiveStreamInterfaceCreate();
  ::unsetenv("LUM_RTC_DEVICES");
  ILUMAudioDevices* devices = toolkit->audioDevices();
  char name[256];
  char id[256];
  ASSERT_EQ(devices->recordingCount(), 1);
  ASSERT_EQ(devices->recordingDevice(0, name, id), 0);
  EXPECT_STREQ(id, "sim-microphone");
  EXPECT_STREQ(name, "Simulated Microphone");
  ASSERT_EQ(devices->playoutCount(), 1);
  ASSERT_EQ(devices->playoutDevice(0, name, id), 0);
  EXPECT_STREQ(id, "sim-speaker");
  EXPECT_STREQ(name, "Simulated Speaker");
  int index = -1;
  ASSERT_EQ(toolkit->deviceSettings()->getRecordingDevice(&index), 0);
  EXPECT_EQ(index, 0);
  ASSERT_EQ(toolkit->deviceSettings()->getPlayoutDevice(&index), 0);
  EXPECT_EQ(index, 0);
  Receiver receiver;
  // The simulated microphone can be tested like a real one: start and stop both succeed.
  EXPECT_EQ(toolkit->micTest()->start(&receiver), 0);
  EXPECT_EQ(toolkit->micTest()->stop(), 0);
  LUMLiveStreamInterfaceDestory(&toolkit);
}

}  // namespace
