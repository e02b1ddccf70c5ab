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
    // Only a hang-up or an error wakes the wait early: a stop's shutdown, the peer's reset.
    pollfd state{fd, 0, 0};
    const int woken = ::poll(&state, 1, lookMs);
    if (woken > 0 || (woken < 0 && errno != EINTR)) return;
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
