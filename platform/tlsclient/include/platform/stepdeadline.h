#pragma once

#include <Poco/Exception.h>
#include <Poco/Net/Socket.h>
#include <Poco/Timespan.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace platform {

// The name of the thread that watches the deadlines (one in each module this library is linked into, from
// the first deadline on). It lives as long as the process: steps still run while the process ends.
inline constexpr const char* kStepWatchThreadName = "lum-stepwatch";

// Bounds one step of an exchange as a whole: a TLS handshake, an answer's header, a proxy's CONNECT answer,
// a frame. A time-out on each read alone lets a peer that sends a byte now and then hold the step for ever.
// While the deadline is armed and once the time-out has passed, the socket is shut down both ways (only its
// descriptor, from the watch's own thread: nothing is written, no TLS close), so that whatever waits on it
// returns at once, in a read, a write or inside POCO's TLS layer. A zero or negative time-out bounds nothing.
//
// The deadline shuts the socket down through a stop switch of its own (SocketStopSwitch: a duplicate of the
// descriptor, let go when the deadline is disarmed): POCO closes a session's socket itself inside a step
// when a read fails, and the number it had may then belong to another connection, on any thread, which the
// deadline never touches. Throws Poco::IOException when no descriptor is left for that duplicate.
class StepDeadline {
 public:
  StepDeadline(const Poco::Net::Socket& socket, Poco::Timespan timeout);
  StepDeadline(int fd, Poco::Timespan timeout);
  ~StepDeadline();  // disarms
  StepDeadline(const StepDeadline&) = delete;
  StepDeadline& operator=(const StepDeadline&) = delete;

  // Ends the watch of the step and tells whether the deadline ended it (later calls tell the same). Asked
  // at the step's end: once it answers, the deadline can no longer fire, so a step that ended in time never
  // finds its socket shut down afterwards. Read before the watch let go, a deadline firing between the two
  // would have shut the socket of a step reported whole.
  bool disarm();
  // The same as disarm(): the step is over when its outcome is asked for.
  bool expired() { return disarm(); }
  // Disarms; Poco::TimeoutException(what) when the deadline ended the step.
  void throwIfExpired(const std::string& what);

  struct Entry;

 private:
  std::unique_ptr<Entry> entry_;  // null when nothing is bounded, or once disarmed
  bool expired_ = false;          // what the disarming found
};

// Runs step() within timeout on the socket: what it returns or throws, unless the deadline ended it, which
// throws Poco::TimeoutException(what) whatever the step did (the socket is shut down then, and unusable).
template <class Step>
auto runWithin(const Poco::Net::Socket& socket, Poco::Timespan timeout, const std::string& what, Step&& step)
    -> decltype(step()) {
  StepDeadline deadline(socket, timeout);
  try {
    if constexpr (std::is_void_v<decltype(step())>) {
      step();
      deadline.throwIfExpired(what);
    } else {
      auto result = step();
      deadline.throwIfExpired(what);
      return result;
    }
  } catch (const Poco::TimeoutException&) {
    throw;
  } catch (...) {
    deadline.throwIfExpired(what);
    throw;
  }
}

}  // namespace platform
