#pragma once

#include <mutex>

namespace platform {

// The stop switch of a connection whose reads and writes one thread does: stop(), from any thread, shuts
// the connection's socket down both ways (only the descriptor: nothing is written, no TLS close), so that
// a read, a write, a poll or a connect's wait on it returns at once however the peer behaves, and every
// socket watched after the stop is shut down as it is watched.
//
// The switch keeps a duplicate of the descriptor of its own (closed on exec), closed when it watches
// another socket or none: the connection's owner may close its descriptor whenever it likes (POCO closes a
// session's socket itself when a read fails), and a number given meanwhile to another connection is never
// shut down by the switch. The duplicate keeps the socket itself open until the switch lets it go, so an
// owner that closes a connection for good lets the switch go first (watchNone), or the peer sees the end
// only then.
class SocketStopSwitch {
 public:
  SocketStopSwitch() = default;
  ~SocketStopSwitch();
  SocketStopSwitch(const SocketStopSwitch&) = delete;
  SocketStopSwitch& operator=(const SocketStopSwitch&) = delete;

  // Watches the socket of fd from now on, in place of the one before (a negative fd: none). Called by the
  // thread that owns the connection, while fd is still its own. Throws std::system_error when fd cannot be
  // copied (no descriptor is left for the duplicate): a stop could not reach the socket, and the switch
  // watches none then (a switch stopped already has shut the socket down all the same, and throws nothing).
  void watch(int fd);
  void watchNone() { watch(-1); }

  void stop();
  bool stopped() const;

 private:
  mutable std::mutex mutex_;
  bool stopped_ = false;
  int duplicate_ = -1;
};

}  // namespace platform
