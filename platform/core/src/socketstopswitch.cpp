#include "platform/socketstopswitch.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

SocketStopSwitch::~SocketStopSwitch() { watchNone(); }

void SocketStopSwitch::watch(int fd) {
  // Made outside the lock; a descriptor that cannot be copied is not watched (nothing to shut down later).
  const int duplicate = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  int previous = -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    previous = duplicate_;
    duplicate_ = duplicate;
    if (stopped_ && duplicate_ >= 0) ::shutdown(duplicate_, SHUT_RDWR);
  }
  if (previous >= 0) ::close(previous);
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
