// Fuzz target of the tracking channel's messages: each input is handed over the mapping, as a secondary
// process hands its messages, to a main logger whose reader takes it apart (handleChannelMessage); then
// the main logger writes its batches into a temporary folder. Whatever a message holds, it gives at most
// one record, and every batch file is a JSON object the tracking service takes (a "logtype" text, an
// "extData" array, numeric time stamps).
#include "platform/jsonobject.h"
#include "sysutil.h"
#include "xlogger.h"

#include <Poco/JSON/Array.h>

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

const char kIgnored[] = "{\"IPC_METHOD\":1}";

// The target's temporary folder, which goes when the target ends. The channel's named objects are files of
// the runtime folder, which the target points below it: the fuzzer runs without the test main's home, and
// the fallback runtime folder below TMPDIR would keep them.
struct TemporaryFolder {
  TemporaryFolder() : root(std::filesystem::temp_directory_path() / ("trackingchannel_fuzz-" + std::to_string(::getpid()))) {
    const std::filesystem::path runtime = root / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  std::filesystem::path root;
};

// A main logger and a secondary logger of one channel in this process, each with a batch folder of its
// own below the temporary folder.
class Channel {
 public:
  Channel() {
    root_ = folder_.root;
    batches_ = root_ / "main";
    std::filesystem::create_directories(batches_);
    std::filesystem::create_directories(root_ / "secondary");
    const std::wstring name = L"TrackingChannelFuzz-" + std::to_wstring(::getpid());
    if (main_.openShareChannel(name, sysutil::utf8ToWide(batches_.string() + "/"), xLogger::kMainMode, 50) != 0 ||
        secondary_.openShareChannel(name, sysutil::utf8ToWide((root_ / "secondary").string() + "/"), 0, 50) != 0) {
      __builtin_trap();
    }
    // The reader takes messages once it waits for the first; the target's time-out bounds this.
    while (secondary_.sendMessageToMain(kIgnored) != 0) ::usleep(1000);
  }
  ~Channel() {
    secondary_.shutdown();
    main_.shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // Hands the message to the main logger and returns once its reader has handled it (it has taken the
  // next one), then writes the pending batches.
  void handOver(const std::string& message) {
    if (secondary_.sendMessageToMain(message) != 0 || secondary_.sendMessageToMain(kIgnored) != 0) __builtin_trap();
    main_.flushToFiles();
  }

  // The records of the batch files written since the last call; the files are removed.
  size_t takeRecords() {
    size_t records = 0;
    for (const auto& entry : std::filesystem::directory_iterator(batches_)) {
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      in.close();
      std::filesystem::remove(entry.path());
      const Poco::JSON::Object::Ptr batch = platform::parseJsonObject(text);
      if (!batch || !batch->has("logtype") || !batch->get("logtype").isString() || !batch->getArray("extData") ||
          !batch->has("startTimestamp") || !batch->get("startTimestamp").isNumeric() ||
          !batch->has("serverTimestamp") || !batch->get("serverTimestamp").isNumeric()) {
        __builtin_trap();
      }
      records += batch->getArray("extData")->size();
    }
    return records;
  }

 private:
  TemporaryFolder folder_;  // before the loggers, whose named objects it holds
  std::filesystem::path root_;
  std::filesystem::path batches_;
  xLogger main_;
  xLogger secondary_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Channel channel;
  // The mapping carries a message up to its first NUL byte, and no longer one than it holds.
  std::string message(reinterpret_cast<const char*>(data), size);
  message.resize(std::min({message.find('\0'), message.size(), xLogger::kLongestMessage}));
  channel.handOver(message);
  if (channel.takeRecords() > 1) __builtin_trap();
  return 0;
}
