// A test program whose cases hang, for the tests of the case watchdog: one in a case (it first starts a
// child that ends when this program does and names its threads), one in the tear-down after the cases.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

namespace {

// Blocks this thread for good; kept out of line so that its name is on the stack.
__attribute__((noinline)) void waitForeverForTheWatchdog() {
  std::mutex mutex;
  std::condition_variable never;
  std::unique_lock<std::mutex> lock(mutex);
  never.wait(lock, [] { return false; });
}

__attribute__((noinline)) void hangInTearDownForTheWatchdog() { waitForeverForTheWatchdog(); }

class HangAfterTheCases : public testing::Environment {
 public:
  void TearDown() override {
    if (std::getenv("LUM_HANG_IN_TEARDOWN")) hangInTearDownForTheWatchdog();
  }
};

const auto* const environment = testing::AddGlobalTestEnvironment(new HangAfterTheCases);

TEST(Hanging, EndsAtOnce) {}

// Names the threads the program has now, by their kernel ids: "[  THREADS ] 1234 1235".
void printThreads() {
  std::string line = "[  THREADS ]";
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    line += " " + task.path().filename().string();
  }
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

TEST(Hanging, WaitsForever) {
  // Reads its input until this program's end closes it.
  FILE* child = ::popen("read line", "w");
  ASSERT_NE(child, nullptr);
  // The threads it hangs with: this one and the watchdog's.
  printThreads();
  waitForeverForTheWatchdog();
}

}  // namespace
