#include "deadlinewatch.h"

#include "taskcontrol.h"

namespace netkernel {

DeadlineWatch::~DeadlineWatch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    changed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

DeadlineWatch::Guard::Guard(DeadlineWatch& watch, TaskControl& control, Clock::time_point deadline)
    : watch_(&watch), control_(&control), deadline_(deadline) {
  std::lock_guard<std::mutex> lock(watch.mutex_);
  watch.link(*this);
  if (!watch.thread_.joinable()) {
    watch.thread_ = std::thread([&watch] { watch.run(); });
  } else if (deadline < watch.wakeAt_) {
    watch.changed_.notify_all();  // else the watch wakes before this deadline anyway
  }
}

DeadlineWatch::Guard::~Guard() {
  if (!watch_) return;
  std::lock_guard<std::mutex> lock(watch_->mutex_);
  if (linked_) watch_->unlink(*this);
}

void DeadlineWatch::link(Guard& guard) {
  guard.previous_ = nullptr;
  guard.next_ = first_;
  if (first_) first_->previous_ = &guard;
  first_ = &guard;
  guard.linked_ = true;
}

void DeadlineWatch::unlink(Guard& guard) {
  if (guard.previous_) {
    guard.previous_->next_ = guard.next_;
  } else {
    first_ = guard.next_;
  }
  if (guard.next_) guard.next_->previous_ = guard.previous_;
  guard.previous_ = guard.next_ = nullptr;
  guard.linked_ = false;
}

void DeadlineWatch::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!closing_) {
    const Clock::time_point now = Clock::now();
    Clock::time_point next = Clock::time_point::max();
    for (Guard* guard = first_; guard;) {
      Guard* following = guard->next_;
      if (guard->deadline_ <= now) {
        unlink(*guard);
        // Under the lock: the guard, and so the control, cannot go meanwhile. An expiry only marks the
        // control and shuts its socket down.
        guard->control_->expire();
      } else {
        next = std::min(next, guard->deadline_);
      }
      guard = following;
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
