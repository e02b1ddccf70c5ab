#include "deadlinewatch.h"

#include "taskcontrol.h"

#include <vector>

namespace netkernel {

DeadlineWatch::~DeadlineWatch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    changed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

DeadlineWatch::Guard& DeadlineWatch::Guard::operator=(Guard&& other) noexcept {
  if (this != &other) {
    release();
    watch_ = other.watch_;
    ticket_ = other.ticket_;
    other.watch_ = nullptr;
  }
  return *this;
}

void DeadlineWatch::Guard::release() {
  if (watch_) watch_->unwatch(ticket_);
  watch_ = nullptr;
}

DeadlineWatch::Guard DeadlineWatch::watch(const std::shared_ptr<TaskControl>& control, Clock::time_point deadline) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int ticket = nextTicket_++;
  entries_[ticket] = Entry{deadline, control};
  if (!thread_.joinable()) {
    thread_ = std::thread([this] { run(); });
  } else if (deadline < wakeAt_) {
    changed_.notify_all();  // else the watch wakes before this deadline anyway
  }
  return Guard(this, ticket);
}

void DeadlineWatch::unwatch(int ticket) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.erase(ticket);
}

void DeadlineWatch::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!closing_) {
    const Clock::time_point now = Clock::now();
    Clock::time_point next = Clock::time_point::max();
    std::vector<std::shared_ptr<TaskControl>> due;
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->second.deadline <= now) {
        if (auto control = it->second.control.lock()) due.push_back(std::move(control));
        it = entries_.erase(it);
      } else {
        next = std::min(next, it->second.deadline);
        ++it;
      }
    }
    if (!due.empty()) {
      lock.unlock();
      for (auto& control : due) control->expire();
      due.clear();
      lock.lock();
      continue;
    }
    wakeAt_ = next;
    if (next == Clock::time_point::max()) {
      changed_.wait(lock);
    } else {
      changed_.wait_until(lock, next);
    }
    wakeAt_ = Clock::time_point::min();  // awake: a new deadline is seen by the next round
  }
}

}  // namespace netkernel
