#pragma once

#include <Poco/Timespan.h>

namespace netkernel {

// Waits until the bytes written to a connected socket have left this machine: the peer's system has taken
// every one (the socket's send queue is empty), so that a bound on the peer's answer counts from there, not
// from a write the system took into its buffers while the link was still carrying what came before.
// Returns early when the socket ends, fails or is shut down (a stop), which the next read then finds, as
// soon as an answer that acknowledges the last bytes arrives, and, when arrivals are the answer, as soon as
// bytes come (the peer answers before it took all): over TLS they may be the session's own records instead
// (a TLS 1.3 server's tickets, sent once it has the client's last handshake message, which may be after the
// body was written). The wait is bounded by progress:
// Poco::TimeoutException when the queue has not shrunk for `stall` (a peer that reads nothing).
void awaitSendQueueEmpty(int fd, Poco::Timespan stall, bool arrivalsAnswer);

}  // namespace netkernel
