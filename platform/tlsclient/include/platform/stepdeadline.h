#pragma once

#include <Poco/Exception.h>
#include <Poco/Net/Socket.h>
#include <Poco/Timespan.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace platform {

// Bounds one step of an exchange as a whole: a TLS handshake, an answer's header, a proxy's CONNECT answer,
// a frame. A time-out on each read alone lets a peer that sends a byte now and then hold the step for ever.
// While the object lives and once the time-out has passed, the socket is shut down both ways (only its
// descriptor, from the watch's own thread: nothing is written, no TLS close), so that whatever waits on it
// returns at once, in a read, a write or inside POCO's TLS layer; expired() then tells that the step's
// failure is a time-out. A zero or negative time-out bounds nothing. The socket must stay open while the
// object lives: a descriptor closed and reused meanwhile would be shut down in its new use.
class StepDeadline {
 public:
  StepDeadline(const Poco::Net::Socket& socket, Poco::Timespan timeout);
  StepDeadline(int fd, Poco::Timespan timeout);
  ~StepDeadline();
  StepDeadline(const StepDeadline&) = delete;
  StepDeadline& operator=(const StepDeadline&) = delete;

  bool expired() const;
  // Poco::TimeoutException(what) when the deadline ended the step.
  void throwIfExpired(const std::string& what) const;

  struct Entry;

 private:
  std::unique_ptr<Entry> entry_;  // null when nothing is bounded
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
