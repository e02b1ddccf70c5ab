#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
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

  // Watches control until its deadline, or until the returned guard goes.
  class Guard {
   public:
    Guard() = default;
    Guard(DeadlineWatch* watch, int ticket) : watch_(watch), ticket_(ticket) {}
    ~Guard() { release(); }
    Guard(Guard&& other) noexcept : watch_(other.watch_), ticket_(other.ticket_) { other.watch_ = nullptr; }
    Guard& operator=(Guard&& other) noexcept;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    void release();

    DeadlineWatch* watch_ = nullptr;
    int ticket_ = 0;
  };

  // The thread starts with the first watch and ends with this object.
  Guard watch(const std::shared_ptr<TaskControl>& control, Clock::time_point deadline);

 private:
  struct Entry {
    Clock::time_point deadline;
    std::weak_ptr<TaskControl> control;
  };

  void unwatch(int ticket);
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<int, Entry> entries_;
  int nextTicket_ = 1;
  bool closing_ = false;
  Clock::time_point wakeAt_ = Clock::time_point::min();  // when the waiting thread wakes by itself; min: awake
  std::thread thread_;
};

}  // namespace netkernel
