/*
 * Lets one thread end another's blocking socket I/O by shutting the socket down. watch keeps a
 * close-on-exec duplicate of the descriptor, so the shutdown still reaches the socket after the
 * caller closes its own descriptor. stop sets the flag and shuts the watched copy, and a watch
 * after stop shuts the new socket at once. One mutex guards the copy and the flag.
 */
#include "platform/socketstopswitch.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace platform {

SocketStopSwitch::~SocketStopSwitch() { watchNone(); }

void SocketStopSwitch::watch(int fd) {
  // Made outside the lock.
  const int duplicate = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  // errno is saved right after fcntl, before locking or closing can change it.
  const int copyError = errno;
  int previous = -1;
  bool unwatched = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    previous = duplicate_;
    duplicate_ = duplicate;
    if (stopped_) {
      // The caller's descriptor is its socket's still: the stop reaches it even without a copy.
      const int target = duplicate_ >= 0 ? duplicate_ : fd;
      if (target >= 0) ::shutdown(target, SHUT_RDWR);
    } else {
      unwatched = fd >= 0 && duplicate_ < 0;
    }
  }
  // The replaced copy is closed after the lock is released.
  if (previous >= 0) ::close(previous);
  if (unwatched) {
    throw std::system_error(copyError, std::generic_category(), "the stop switch cannot copy the socket's descriptor");
  }
}

void SocketStopSwitch::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  if (duplicate_ >= 0) ::shutdown(duplicate_, SHUT_RDWR);
}

bool SocketStopSwitch::stopped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopped_;
}

}  // namespace platform
