/*
 * Runs a task on its own thread once per period, passing a tick count that starts at 0; the first
 * tick runs at once. start stops and joins any running thread before launching a new one,
 * setPeriod takes effect from the next tick, and stop wakes the sleeping thread and joins it. The
 * task is copied under the lock and run outside it.
 */
#include "rtcsim/periodicthread.h"

namespace rtcsim {

PeriodicThread::~PeriodicThread() { stop(); }

void PeriodicThread::start(std::chrono::microseconds period, Task task) {
  stop();
  std::lock_guard<std::mutex> lock(mutex_);
  period_ = period;
  task_ = std::move(task);
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
}

void PeriodicThread::setPeriod(std::chrono::microseconds period) {
  std::lock_guard<std::mutex> lock(mutex_);
  period_ = period;
}

void PeriodicThread::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

void PeriodicThread::run() {
  auto next = std::chrono::steady_clock::now();
  for (uint64_t tick = 0;; ++tick) {
    Task task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (wake_.wait_until(lock, next, [this] { return stopping_; })) return;
      next += period_;
      const auto now = std::chrono::steady_clock::now();
      // Late ticks are not made up: if a task runs past the next deadline, the following tick
      // starts as soon as it returns and the schedule continues from that moment.
      if (next < now) next = now;
      task = task_;
    }
    task(tick);
  }
}

}  // namespace rtcsim
