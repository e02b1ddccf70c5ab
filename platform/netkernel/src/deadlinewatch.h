#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace netkernel {

class TaskControl;

// One thread that ends tasks whose time is up: at a task's deadline it expires the task's control, which
// shuts the socket the task waits on. Per-read time-outs alone let a peer that sends a byte now and then
// hold a worker for ever.
class DeadlineWatch {
 public:
  using Clock = std::chrono::steady_clock;

  DeadlineWatch() = default;
  ~DeadlineWatch();
  DeadlineWatch(const DeadlineWatch&) = delete;
  DeadlineWatch& operator=(const DeadlineWatch&) = delete;

  // Watches a task's control until its deadline, or until the guard goes; the control must outlive the
  // guard. The guard is the watch's entry itself (linked into the watch's list, so it stays where it was
  // made: returned only as a new object, never moved). A default guard watches nothing.
  class Guard {
   public:
    Guard() = default;
    Guard(DeadlineWatch& watch, TaskControl& control, Clock::time_point deadline);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    friend class DeadlineWatch;

    DeadlineWatch* watch_ = nullptr;
    TaskControl* control_ = nullptr;
    Clock::time_point deadline_;
    Guard* previous_ = nullptr;  // in the watch's list, while linked
    Guard* next_ = nullptr;
    bool linked_ = false;
  };

 private:
  void link(Guard& guard);    // mutex_ held
  void unlink(Guard& guard);  // mutex_ held
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  Guard* first_ = nullptr;  // the watched entries, in no order
  bool closing_ = false;
  Clock::time_point wakeAt_ = Clock::time_point::min();  // when the waiting thread wakes by itself; min: awake
  std::thread thread_;
};

}  // namespace netkernel
