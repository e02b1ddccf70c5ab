#include "sendqueue.h"

#include <Poco/Exception.h>

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace netkernel {
namespace {

// How often the queue is looked at: soon at first (on a quick link it empties within a round trip), then
// less often while it drains slowly.
constexpr int kFirstLookMs = 1;
constexpr int kLongestLookMs = 50;

// Bytes of the socket's queue, or -1 when the system cannot tell.
int queuedBytes(int fd, unsigned long request) {
  int bytes = 0;
  return ::ioctl(fd, request, &bytes) == 0 ? bytes : -1;
}

// What poll takes for the time left until deadline (-1: none), rounded up so that it never wakes early.
int pollMsUntil(std::chrono::steady_clock::time_point deadline, bool bounded) {
  if (!bounded) return -1;
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

}  // namespace

int arrivedBytes(int fd) { return std::max(0, queuedBytes(fd, SIOCINQ)); }

bool awaitRoomToSend(int fd, Poco::Timespan timeout, const std::function<bool()>& replyArrived) {
  const bool bounded = timeout.totalMicroseconds() > 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(timeout.totalMicroseconds());
  for (;;) {
    bool arrivalsWake = arrivedBytes(fd) == 0;
    if (!arrivalsWake) {
      if (replyArrived()) return false;
      arrivalsWake = arrivedBytes(fd) == 0;  // over TLS the question took the session's own records in
    }
    pollfd state{fd, static_cast<short>(POLLOUT | (arrivalsWake ? POLLIN : 0)), 0};
    const int woken = ::poll(&state, 1, pollMsUntil(deadline, bounded));
    if (woken < 0) {
      if (errno == EINTR) continue;
      return true;  // the write finds what is wrong
    }
    if (woken == 0) throw Poco::TimeoutException("Nothing sent within the send time-out");
    // Room, the socket's end or its failure; an arrival beside room is looked at before the next write.
    if ((state.revents & (POLLOUT | POLLERR | POLLHUP | POLLNVAL)) != 0) return true;
    // Readable with nothing to read: the peer's end, which the write finds.
    if (arrivedBytes(fd) == 0) return true;
  }
}

void awaitSendQueueEmpty(int fd, Poco::Timespan stall, const std::function<bool()>& replyArrived) {
  int unsent = queuedBytes(fd, SIOCOUTQ);
  if (unsent <= 0) return;
  const auto stallLimit = std::chrono::microseconds(stall.totalMicroseconds());
  std::chrono::steady_clock::time_point lastProgress = std::chrono::steady_clock::now();
  for (int lookMs = kFirstLookMs;; lookMs = std::min(lookMs * 2, kLongestLookMs)) {
    // A hang-up or an error wakes the wait early (a stop's shutdown, the peer's reset), and so does an
    // arrival while nothing waits to be read: mostly the answer, which brings the acknowledgement of the
    // last bytes with it, so that a quick answer is not left lying until the next look. Once something
    // waits unread that is no reply (over TLS, records not taken in yet), only the looks see what comes.
    const bool arrivalsWake = arrivedBytes(fd) == 0;
    pollfd state{fd, static_cast<short>(arrivalsWake ? POLLIN : 0), 0};
    const int woken = ::poll(&state, 1, lookMs);
    if (woken < 0 && errno != EINTR) return;
    // Readable with nothing to read: the connection's end, which the next read finds.
    if (woken > 0 && ((state.revents & ~POLLIN) != 0 || arrivedBytes(fd) == 0)) return;
    const int now = queuedBytes(fd, SIOCOUTQ);
    if (now <= 0 || (arrivedBytes(fd) > 0 && replyArrived())) return;
    if (now < unsent) {
      unsent = now;
      lastProgress = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - lastProgress >= stallLimit) {
      throw Poco::TimeoutException("The peer took nothing more within the send time-out");
    }
  }
}

}  // namespace netkernel
