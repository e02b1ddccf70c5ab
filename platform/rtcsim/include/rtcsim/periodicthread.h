#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// A thread that calls its task at a steady period (the camera's frame clock, the microphone's 10 ms
// clock). Ticks that fall behind are not made up for. stop() returns once the task has run for the last
// time; it must not be called from the task.
namespace rtcsim {

class PeriodicThread {
 public:
  using Task = std::function<void(uint64_t tick)>;

  PeriodicThread() = default;
  ~PeriodicThread();
  PeriodicThread(const PeriodicThread&) = delete;
  PeriodicThread& operator=(const PeriodicThread&) = delete;

  void start(std::chrono::microseconds period, Task task);
  void setPeriod(std::chrono::microseconds period);
  void stop();
  bool running() const { return thread_.joinable(); }

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::chrono::microseconds period_{10000};
  Task task_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace rtcsim
