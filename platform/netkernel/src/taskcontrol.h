#pragma once

#include <atomic>
#include <mutex>

namespace netkernel {

// The stop switch of one task. A stop marks the task and shuts down the socket it is using, which wakes
// a worker blocked in a read or write at once; the worker then ends the task as cancelled. An expiry (the
// task's whole time is up) does the same, and the task ends as timed out.
class TaskControl {
 public:
  explicit TaskControl(int id) : id_(id) {}
  TaskControl(const TaskControl&) = delete;
  TaskControl& operator=(const TaskControl&) = delete;

  int id() const { return id_; }
  bool stopped() const { return stopped_.load(); }
  void stop();
  bool expired() const { return expired_.load(); }
  void expire();

  // The socket in use from now on (shut down at once when the task is already stopped), and its end;
  // the socket must be detached before it is closed.
  void attachSocket(int fd);
  void detachSocket();

 private:
  const int id_;
  void shutDownSocket();  // mutex_ held

  std::atomic<bool> stopped_{false};
  std::atomic<bool> expired_{false};
  std::mutex mutex_;
  int fd_ = -1;
};

}  // namespace netkernel
