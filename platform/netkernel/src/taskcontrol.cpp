#include "taskcontrol.h"

#include <sys/socket.h>

namespace netkernel {

void TaskControl::shutDownSocket() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void TaskControl::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  shutDownSocket();
}

void TaskControl::expire() {
  std::lock_guard<std::mutex> lock(mutex_);
  expired_ = true;
  shutDownSocket();
}

void TaskControl::attachSocket(int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  fd_ = fd;
  if (stopped_ || expired_) shutDownSocket();
}

void TaskControl::detachSocket() {
  std::lock_guard<std::mutex> lock(mutex_);
  fd_ = -1;
}

}  // namespace netkernel
