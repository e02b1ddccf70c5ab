#include "casetimelimit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace lumtest {
namespace {

// Ends the program when a case runs over its time limit, naming the case; a hang would otherwise show
// only as the whole program's time-out.
class CaseWatchdog {
 public:
  explicit CaseWatchdog(std::chrono::seconds limit) : limit_(limit), thread_([this] { watch(); }) {}
  ~CaseWatchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  void started(std::string name) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      running_ = std::move(name);
      deadline_ = std::chrono::steady_clock::now() + limit_;
      ++generation_;
    }
    changed_.notify_all();
  }

  void ended() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      running_.clear();
      ++generation_;
    }
    changed_.notify_all();
  }

 private:
  void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
      if (running_.empty()) {
        changed_.wait(lock);
        continue;
      }
      const auto generation = generation_;
      if (changed_.wait_until(lock, deadline_, [&] { return stopping_ || generation_ != generation; })) {
        continue;
      }
      std::fprintf(stderr, "\n[  TIMEOUT ] %s ran over its limit of %lld s\n", running_.c_str(),
                   static_cast<long long>(limit_.count()));
      std::fflush(stderr);
      std::_Exit(1);
    }
  }

  const std::chrono::seconds limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string running_;
  std::chrono::steady_clock::time_point deadline_;
  unsigned long generation_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

class CaseTimeLimit : public testing::EmptyTestEventListener {
 public:
  explicit CaseTimeLimit(long limitSeconds) {
    if (limitSeconds > 0) watchdog_ = std::make_unique<CaseWatchdog>(std::chrono::seconds(limitSeconds));
  }

  void OnTestStart(const testing::TestInfo& info) override {
    if (watchdog_) watchdog_->started(std::string(info.test_suite_name()) + "." + info.name());
  }

  void OnTestEnd(const testing::TestInfo&) override {
    if (watchdog_) watchdog_->ended();
  }

 private:
  std::unique_ptr<CaseWatchdog> watchdog_;
};

}  // namespace

void limitEachCase() {
  const char* limit = std::getenv("LUM_CASE_TIMEOUT");
  testing::UnitTest::GetInstance()->listeners().Append(new CaseTimeLimit(limit ? std::atol(limit) : 0));
}

}  // namespace lumtest
