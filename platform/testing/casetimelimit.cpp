#include "casetimelimit.h"
#include "testenvironment.h"

#include "processtree.h"
#include "threadstacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

namespace lumtest {
namespace {

using Clock = std::chrono::steady_clock;

// When this program started (its static initialisation, close enough for its ctest limit).
const Clock::time_point programStart = Clock::now();

long secondsFromEnvironment(const char* name) {
  const char* text = std::getenv(name);
  return text ? std::max(0L, std::atol(text)) : 0;
}

// How long before the program's ctest limit the watchdog ends it: shortly after its waits have given up
// (eventloopwait.h leaves an eighth of the limit, at least 15 s, for shutting down), so that a slow wait
// fails with its own message first, and gdb has most of that reserve for the stacks (seconds of CPU for
// an engine program with its many threads and libraries).
std::chrono::seconds programStopMargin(std::chrono::seconds programLimit) {
  return std::max(std::chrono::seconds(15), programLimit / 8) - std::chrono::seconds(2);
}

// The program's own children and theirs (the engine's processes, helpers, a desktop handler), which a
// hang may be waiting for.
void printDescendants() {
  const auto descendants = descendantsOf(::getpid());
  std::fprintf(stderr, "[  TIMEOUT ] %zu descendant process(es)%s\n", descendants.size(), descendants.empty() ? "" : ":");
  for (const auto& process : descendants) {
    std::fprintf(stderr, "  %d %s\n", static_cast<int>(process.pid), commandLineText(process).c_str());
  }
}

// Ends the program when a case runs over its time limit, or the program comes near its ctest limit
// (a case or its shutdown), naming what ran and printing the stacks of its threads: a hang would
// otherwise show only as the whole program's time-out, with nothing to say where it stood.
class CaseWatchdog {
 public:
  // Either limit may be zero: not watched.
  CaseWatchdog(std::chrono::seconds caseLimit, std::chrono::seconds programLimit)
      : caseLimit_(caseLimit),
        programLimit_(programLimit),
        programMargin_(programStopMargin(programLimit)),
        programDeadline_(programLimit.count() > 0 ? programStart + programLimit - programMargin_
                                                  : Clock::time_point::max()),
        thread_([this] { watch(); }) {}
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
      caseDeadline_ = caseLimit_.count() > 0 ? Clock::now() + caseLimit_ : Clock::time_point::max();
      ++generation_;
    }
    changed_.notify_all();
  }

  void ended() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      running_.clear();
      caseDeadline_ = Clock::time_point::max();
      ++generation_;
    }
    changed_.notify_all();
  }

 private:
  void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
      const auto deadline = std::min(caseDeadline_, programDeadline_);
      if (deadline == Clock::time_point::max()) {
        changed_.wait(lock);
        continue;
      }
      const auto generation = generation_;
      if (changed_.wait_until(lock, deadline, [&] { return stopping_ || generation_ != generation; })) {
        continue;
      }
      if (running_.empty()) {
        std::fprintf(stderr, "\n[  TIMEOUT ] the program is near its limit of %lld s outside its cases (starting or ending)\n",
                     static_cast<long long>(programLimit_.count()));
      } else if (deadline == caseDeadline_) {
        std::fprintf(stderr, "\n[  TIMEOUT ] %s ran over its limit of %lld s\n", running_.c_str(),
                     static_cast<long long>(caseLimit_.count()));
      } else {
        std::fprintf(stderr, "\n[  TIMEOUT ] %s is running with the program near its limit of %lld s\n",
                     running_.c_str(), static_cast<long long>(programLimit_.count()));
      }
      printDescendants();
      std::fflush(stderr);
      printThreadStacks(stackTimeLimit());
      // The program ends here without its main's clearing: its home goes now, not to stay in the temp folder.
      if (!tempHome().empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(tempHome(), ignored);
      }
      std::_Exit(1);
    }
  }

  // gdb has until shortly before ctest's limit where that is known, otherwise about as long as the test
  // programs' ctest limits leave after their cases' (LUM_STACKS_TIME in cmake/LumTesting.cmake).
  std::chrono::seconds stackTimeLimit() const {
    if (programDeadline_ == Clock::time_point::max()) return std::chrono::seconds(25);
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(programDeadline_ + programMargin_ - Clock::now());
    return std::clamp(left - std::chrono::seconds(3), std::chrono::seconds(1), std::chrono::seconds(60));
  }

  const std::chrono::seconds caseLimit_;
  const std::chrono::seconds programLimit_;
  const std::chrono::seconds programMargin_;
  const Clock::time_point programDeadline_;  // max() when the program's limit is not known
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string running_;
  Clock::time_point caseDeadline_ = Clock::time_point::max();
  unsigned long generation_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

class CaseTimeLimit : public testing::EmptyTestEventListener {
 public:
  explicit CaseTimeLimit(std::unique_ptr<CaseWatchdog> watchdog) : watchdog_(std::move(watchdog)) {}

  void OnTestStart(const testing::TestInfo& info) override {
    watchdog_->started(std::string(info.test_suite_name()) + "." + info.name());
  }

  void OnTestEnd(const testing::TestInfo&) override { watchdog_->ended(); }

 private:
  std::unique_ptr<CaseWatchdog> watchdog_;
};

}  // namespace

void limitEachCase() {
  const long caseLimit = secondsFromEnvironment("LUM_CASE_TIMEOUT");
  const long programLimit = secondsFromEnvironment("LUM_TEST_TIME_LIMIT_S");
  if (caseLimit == 0 && programLimit == 0) return;
  testing::UnitTest::GetInstance()->listeners().Append(new CaseTimeLimit(
      std::make_unique<CaseWatchdog>(std::chrono::seconds(caseLimit), std::chrono::seconds(programLimit))));
}

}  // namespace lumtest
