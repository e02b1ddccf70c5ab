#include "batchfiles.h"
#include "platform/namedobjects.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "sysutil.h"
#include "testenvironment.h"
#include "xlogger.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace trackingtest;

namespace {

std::string child() { return platform::joinPath(lumtest::binaryDir(), "tracking_child"); }

std::string uniqueChannel() {
  static int count = 0;
  return "Channel-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
}

std::string newFolder() {
  static int count = 0;
  std::string folder = platform::joinPath(lumtest::tempHome(), "channel-" + std::to_string(++count)) + "/";
  std::filesystem::create_directories(folder);
  return folder;
}

// The state byte of a channel's mapping, read beside the loggers that hold it.
class MappingView {
 public:
  explicit MappingView(const std::string& channel) { memory_.open(channel, xLogger::kMappingSize); }
  char state() const { return memory_.isOpen() ? __atomic_load_n(static_cast<char*>(memory_.data()), __ATOMIC_ACQUIRE) : 0; }
  bool waitForReader() const {
    return eventually([&] { return state() == '1'; });
  }

 private:
  platform::SharedMemory memory_;
};

// A main logger and a secondary logger of one channel, both in this process.
class Channel : public ::testing::Test {
 protected:
  void SetUp() override {
    channel_ = uniqueChannel();
    mainFolder_ = newFolder();
    ASSERT_EQ(main_.openShareChannel(sysutil::utf8ToWide(channel_), sysutil::utf8ToWide(mainFolder_), 1, 50), 0);
    view_ = std::make_unique<MappingView>(channel_);
    ASSERT_TRUE(view_->waitForReader());
    ASSERT_EQ(secondary_.openShareChannel(sysutil::utf8ToWide(channel_), sysutil::utf8ToWide(newFolder()), 0, 50), 0);
  }
  void TearDown() override {
    secondary_.shutdown();
    main_.shutdown();
  }
  // The reader has taken every message before this one once the channel is free again.
  void barrier() { ASSERT_EQ(secondary_.sendMessageToMain("{\"IPC_METHOD\" : 1}"), 0); }

  std::string channel_;
  std::string mainFolder_;
  xLogger main_;
  xLogger secondary_;
  std::unique_ptr<MappingView> view_;
};

TEST_F(Channel, ASecondaryLoggersRecordsAndFlushReachTheMainLogger) {
  // A logger that opens the mapping later leaves the state of the waiting reader alone.
  EXPECT_EQ(view_->state(), '1');
  EXPECT_FALSE(secondary_.isMainMode());
  EXPECT_TRUE(secondary_.isMainLoggerRunning());
  for (int i = 0; i < 3; ++i) ASSERT_EQ(secondary_.log(6, "fromSecondary", {{"i", std::to_string(i)}}, {}, ""), 0);
  ASSERT_EQ(secondary_.flushToFiles(), 0);
  ASSERT_TRUE(eventually([&] { return recordsOf(mainFolder_, "6").size() == 3; }));
  auto records = recordsOf(mainFolder_, "6");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(contentValue(records[static_cast<size_t>(i)], "i"), std::to_string(i));
}

// The record message is JSON whatever bytes the record holds, so the record arrives and no error record.
TEST_F(Channel, ARecordHoldingControlBytesReachesTheMainLoggerWhole) {
  const std::string bytes("a\x01" "b\x0B" "c", 5);
  ASSERT_EQ(secondary_.log(6, "usage", {{"v", bytes}}, {}, ""), 0);
  ASSERT_EQ(secondary_.flushToFiles(), 0);
  ASSERT_TRUE(eventually([&] { return recordsOf(mainFolder_, "6").size() + recordsOf(mainFolder_, "0").size() > 0; }));
  EXPECT_TRUE(recordsOf(mainFolder_, "0").empty());  // no error record in its place
  auto records = recordsOf(mainFolder_, "6");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(contentValue(records[0], "v"), bytes);
}

TEST_F(Channel, MessagesAreReadByKindAndUnreadableOnesBecomeAnErrorRecord) {
  struct Case {
    std::string message;
    std::string logtype;  // where a record lands; "" for none
    std::string body;
  } cases[] = {
      {"{\"IPC_METHOD\":2,\"key\":\"6\",\"body\":\"{\\\"a\\\":1}\"}", "6", "{\"a\":1}"},
      {"{\"key\":\"3\",\"body\":\"{\\\"b\\\":2}\"}", "3", "{\"b\":2}"},          // no method: a record
      {"{\"IPC_METHOD\":2,\"key\":\" 12abc\",\"body\":\"{}\"}", "12", "{}"},    // a leading number
      {"{\"IPC_METHOD\":1}", "", ""},                                          // accepted, ignored
      {"not json", "0", ""},
      {"[1,2]", "0", ""},
      {"{\"IPC_METHOD\":9}", "0", ""},
      {"{\"IPC_METHOD\":2,\"key\":\"x6\",\"body\":\"{}\"}", "0", ""},
      {"{\"IPC_METHOD\":2,\"body\":\"{}\"}", "0", ""},
      {"{\"IPC_METHOD\":2,\"key\":\"99999999999\",\"body\":\"{}\"}", "0", ""},
  };
  size_t errors = 0;
  for (const auto& c : cases) {
    ASSERT_EQ(secondary_.sendMessageToMain(c.message), 0) << c.message;
    barrier();
    if (c.logtype == "0") ++errors;
    if (c.logtype.empty() || c.logtype == "0") continue;
    EXPECT_EQ(main_.pendingRecords(std::stoi(c.logtype)), 1u) << c.message;
  }
  EXPECT_EQ(main_.pendingRecords(0), errors);
  ASSERT_EQ(main_.flushToFiles(), 0);
  auto errorRecords = recordsOf(mainFolder_, "0");
  ASSERT_EQ(errorRecords.size(), errors);
  for (const auto& record : errorRecords) {
    auto object = record.extract<Poco::JSON::Object::Ptr>();
    EXPECT_EQ(object->size(), 1u);
    EXPECT_EQ(object->getValue<std::string>("ShareMemory"), "ShareMemory exception");
  }
  auto typed = recordsOf(mainFolder_, "12");
  ASSERT_EQ(typed.size(), 1u);
}

TEST_F(Channel, AMessageLongerThanTheMappingHoldsIsDropped) {
  auto messageOf = [](size_t length) {
    std::string head = "{\"IPC_METHOD\":1,\"pad\":\"";
    return head + std::string(length - head.size() - 2, 'p') + "\"}";
  };
  EXPECT_EQ(secondary_.sendMessageToMain(messageOf(xLogger::kLongestMessage)), 0);
  EXPECT_EQ(secondary_.sendMessageToMain(messageOf(xLogger::kLongestMessage + 1)), 1);
  // A record whose message would be too long never arrives; the next one does.
  EXPECT_EQ(secondary_.sendRecordToMain(6, std::wstring(20000, L'x')), 1);
  EXPECT_EQ(secondary_.sendRecordToMain(6, L"{\"small\":\"1\"}"), 0);
  barrier();
  EXPECT_EQ(main_.pendingRecords(6), 1u);
}

TEST(ChannelAcrossProcesses, AChildOnTheSameNameHandsItsRecordsOver) {
  const std::string channel = uniqueChannel();
  const std::string folder = newFolder();
  xLogger main;
  ASSERT_EQ(main.openShareChannel(sysutil::utf8ToWide(channel), sysutil::utf8ToWide(folder), 1, 50), 0);
  ASSERT_TRUE(MappingView(channel).waitForReader());
  platform::RunResult result = platform::runProcess(child(), {"secondary", channel, newFolder(), "7"}, 60000);
  ASSERT_TRUE(result.finished);
  ASSERT_EQ(result.exitCode, 0);
  // The child's flush request makes the main logger write what it got.
  ASSERT_TRUE(eventually([&] { return recordsOf(folder, "6").size() >= 7; }));
  auto records = recordsOf(folder, "6");
  ASSERT_EQ(records.size(), 7u);  // the one too large for the channel is not among them
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(contentValue(records[i], "DotName"), "childEvent");
    EXPECT_EQ(contentValue(records[i], "i"), std::to_string(i));
  }
  main.shutdown();
}

TEST(ChannelAcrossProcesses, WithoutAMainLoggerRecordsAreDroppedAndAFlushDoesNotWait) {
  const std::string channel = uniqueChannel();
  xLogger secondary;
  ASSERT_EQ(secondary.openShareChannel(sysutil::utf8ToWide(channel), sysutil::utf8ToWide(newFolder()), 0, 50), 0);
  EXPECT_FALSE(secondary.isMainLoggerRunning());
  EXPECT_EQ(MappingView(channel).state(), '0');
  EXPECT_EQ(secondary.sendRecordToMain(6, L"{}"), 1);
  EXPECT_EQ(secondary.flushToFiles(), 1);
  EXPECT_EQ(secondary.shutdown(), 0);
  EXPECT_EQ(secondary.shutdown(), 1);
}

TEST(ChannelAcrossProcesses, AFlushAfterTheMainProcessDiedNeverBlocks) {
  const std::string channel = uniqueChannel();
  xLogger secondary;
  secondary.setChannelTimings({20, 60000});
  ASSERT_EQ(secondary.openShareChannel(sysutil::utf8ToWide(channel), sysutil::utf8ToWide(newFolder()), 0, 50), 0);

  // The main process dies while its reader waits: the state byte stays '1' and nobody frees the mapping.
  const std::string ready = platform::joinPath(lumtest::tempHome(), "main-ready-" + channel);
  std::vector<std::string> texts = {child(), "main-hold", channel, newFolder(), ready};
  std::vector<char*> argv;
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(ready); }));
  MappingView view(channel);
  ASSERT_TRUE(view.waitForReader());
  ASSERT_TRUE(secondary.isMainLoggerRunning());
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(view.state(), '1');
  EXPECT_FALSE(secondary.isMainLoggerRunning());

  for (int i = 0; i < 3; ++i) EXPECT_EQ(secondary.log(6, "afterDeath", {}, {}, ""), 0);
  EXPECT_EQ(secondary.flushToFiles(), 1);
  // Each queued message is given up once the main logger is seen gone, so the sender ends.
  EXPECT_EQ(secondary.shutdown(), 0);
}

}  // namespace
