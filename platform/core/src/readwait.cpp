/*
 * Waits until a descriptor is readable, a timeout passes or another thread calls wake, by polling
 * the descriptor together with an eventfd. wake adds to the eventfd's counter, and wait drains it
 * and reports Woken. Without an eventfd, wait polls the descriptor alone and wake does nothing.
 */
#include "platform/readwait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace platform {

ReadWait::ReadWait() : eventFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ReadWait::~ReadWait() {
  if (eventFd_ >= 0) ::close(eventFd_);
}

void ReadWait::wake() {
  if (eventFd_ < 0) return;
  const uint64_t one = 1;
  // A full counter already wakes the waiter; nothing is lost when this write fails.
  [[maybe_unused]] ssize_t written = ::write(eventFd_, &one, sizeof one);
}

ReadWait::Outcome ReadWait::wait(int fd, int timeoutMs) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {eventFd_, POLLIN, 0}};
  const nfds_t count = eventFd_ >= 0 ? 2 : 1;
  int ready;
  do {
    ready = ::poll(fds, count, timeoutMs < 0 ? -1 : timeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return Outcome::Failed;
  // A wake wins over readiness. The read resets the counter so that the next wait blocks again;
  // the descriptor is non-blocking, so the read cannot hang.
  if (count == 2 && (fds[1].revents & POLLIN)) {
    uint64_t value = 0;
    [[maybe_unused]] ssize_t read = ::read(eventFd_, &value, sizeof value);
    return Outcome::Woken;
  }
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLRDHUP)) return Outcome::Readable;
  if (fds[0].revents & POLLNVAL) return Outcome::Failed;
  return ready == 0 ? Outcome::TimedOut : Outcome::Readable;
}

}  // namespace platform
