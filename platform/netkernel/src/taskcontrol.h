#pragma once

#include "platform/socketstopswitch.h"

#include <atomic>

namespace netkernel {

// The stop switch of one task. A stop marks the task and shuts down the socket it is using, which wakes
// a worker blocked in a connect, a read or a write at once; the worker then ends the task as cancelled. An
// expiry (the task's whole time is up) does the same, and the task ends as timed out.
//
// The socket is shut down through a platform::SocketStopSwitch, which keeps a descriptor of its own for it:
// POCO closes a session's socket itself when an exchange fails inside it, and the number it had may then
// belong to another connection, on any thread, which a stop or an expiry never touches.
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
  // Stopped or expired: the task's waits end.
  bool halted() const { return stopped() || expired(); }

  // The socket in use from now on, also one that is still to connect (shut down at once when the task is
  // already halted), and its end. Throws Poco::IOException when no descriptor is left for the switch's copy.
  void attachSocket(int fd);
  void detachSocket() { switch_.watchNone(); }

 private:
  const int id_;
  // Set before the switch is thrown: a worker woken by the shutdown finds why.
  std::atomic<bool> stopped_{false};
  std::atomic<bool> expired_{false};
  platform::SocketStopSwitch switch_;
};

}  // namespace netkernel
