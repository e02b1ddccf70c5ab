// A test program whose cases hang, for the tests of the case watchdog: one in a case (it first starts a
// child that ends when this program does), one in the tear-down after the cases.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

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

TEST(Hanging, WaitsForever) {
  // Reads its input until this program's end closes it.
  FILE* child = ::popen("read line", "w");
  ASSERT_NE(child, nullptr);
  waitForeverForTheWatchdog();
}

}  // namespace
