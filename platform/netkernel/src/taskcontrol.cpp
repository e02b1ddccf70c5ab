#include "taskcontrol.h"

#include <Poco/Exception.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace netkernel {

TaskControl::~TaskControl() { closeOwn(); }

void TaskControl::shutDownSocket() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void TaskControl::closeOwn() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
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
  closeOwn();
  if (fd < 0) return;
  if (halted()) {
    // The caller's descriptor is its socket's still: nothing need be kept for a later stop.
    ::shutdown(fd, SHUT_RDWR);
    return;
  }
  fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (fd_ < 0) {
    const int error = errno;
    throw Poco::IOException("no descriptor left for the task's stop switch", std::strerror(error), error);
  }
}

void TaskControl::detachSocket() {
  std::lock_guard<std::mutex> lock(mutex_);
  closeOwn();
}

}  // namespace netkernel
