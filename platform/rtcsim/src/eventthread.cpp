/*
 * Runs posted tasks one at a time, in posting order, on one worker thread that the constructor
 * starts. stop refuses later posts, lets the worker finish the tasks already queued, then joins
 * it; the destructor calls stop.
 */
#include "rtcsim/eventthread.h"

namespace rtcsim {

EventThread::EventThread() : thread_([this] { run(); }) {}

EventThread::~EventThread() { stop(); }

void EventThread::post(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return;
  tasks_.push_back(std::move(task));
  wake_.notify_one();
}

void EventThread::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    wake_.notify_one();
  }
  if (thread_.joinable()) thread_.join();
}

void EventThread::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      // The wait ends with an empty queue only when stopping, so tasks queued before stop still
      // run before the worker returns.
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs outside the lock, so a task may post further tasks without blocking.
    task();
  }
}

}  // namespace rtcsim
