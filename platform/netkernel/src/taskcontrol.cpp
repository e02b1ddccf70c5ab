#include "taskcontrol.h"

#include <sys/socket.h>

namespace netkernel {

void TaskControl::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void TaskControl::attachSocket(int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  fd_ = fd;
  if (stopped_ && fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void TaskControl::detachSocket() {
  std::lock_guard<std::mutex> lock(mutex_);
  fd_ = -1;
}

}  // namespace netkernel
