#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace rtcsim {

// An SDK front's thread for events that an operation causes (leaving, a play state), so that no
// handler is ever called on the caller's thread. Tasks run in order.
class EventThread {
 public:
  EventThread();
  ~EventThread();
  void post(std::function<void()> task);
  // Runs what is queued, then ends. Not from a task.
  void stop();

 private:
  void run();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace rtcsim
