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

}  // namespace

void awaitSendQueueEmpty(int fd, Poco::Timespan stall, bool arrivalsAnswer) {
  int unsent = queuedBytes(fd, SIOCOUTQ);
  if (unsent <= 0) return;
  const int arrived = queuedBytes(fd, SIOCINQ);
  const auto stallLimit = std::chrono::microseconds(stall.totalMicroseconds());
  std::chrono::steady_clock::time_point lastProgress = std::chrono::steady_clock::now();
  for (int lookMs = kFirstLookMs;; lookMs = std::min(lookMs * 2, kLongestLookMs)) {
    // A hang-up or an error wakes the wait early (a stop's shutdown, the peer's reset), and so does an
    // arrival while nothing waits to be read: mostly the answer, which brings the acknowledgement of the
    // last bytes with it, so that a quick answer is not left lying until the next look. Once something
    // waits unread (over TLS it may be the session's own records), only the looks see what comes.
    const bool arrivalsWake = queuedBytes(fd, SIOCINQ) == 0;
    pollfd state{fd, static_cast<short>(arrivalsWake ? POLLIN : 0), 0};
    const int woken = ::poll(&state, 1, lookMs);
    if (woken < 0 && errno != EINTR) return;
    // Readable with nothing to read: the connection's end, which the next read finds.
    if (woken > 0 && ((state.revents & ~POLLIN) != 0 || queuedBytes(fd, SIOCINQ) <= 0)) return;
    const int now = queuedBytes(fd, SIOCOUTQ);
    if (now <= 0 || (arrivalsAnswer && queuedBytes(fd, SIOCINQ) > arrived)) return;
    if (now < unsent) {
      unsent = now;
      lastProgress = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - lastProgress >= stallLimit) {
      throw Poco::TimeoutException("The peer took nothing more within the send time-out");
    }
  }
}

}  // namespace netkernel
