#pragma once

#include <Poco/Timespan.h>

#include <functional>

namespace netkernel {

// The waits of a connected socket while a request's body goes out. The peer may answer before it has taken
// the whole body (a server that refuses it, a proxy that wants a login): replyArrived() is asked whenever
// bytes have come and tells whether they are the reply. Over TLS they may be the session's own records
// instead (a TLS 1.3 server's tickets, sent once it has the client's last handshake message, which may be
// after the body was written), which the question takes in.

// Bytes that came and wait unread in the socket's system queue (0 when the system cannot tell).
int arrivedBytes(int fd);

// Waits until the socket takes more bytes, or until replyArrived() says yes, which ends the wait at once:
// false then. True also when the socket ends, fails or is shut down (a stop), which the write then finds.
// Poco::TimeoutException when neither came within timeout (a peer that reads nothing and says nothing);
// a zero timeout waits without end. While bytes lie unread that replyArrived() did not take for the reply
// (over TLS, records it could not take in yet), only room or the end wakes the wait.
bool awaitRoomToSend(int fd, Poco::Timespan timeout, const std::function<bool()>& replyArrived);

// Waits until the bytes written to a connected socket have left this machine: the peer's system has taken
// every one (the socket's send queue is empty), so that a bound on the peer's answer counts from there, not
// from a write the system took into its buffers while the link was still carrying what came before.
// Returns early when the socket ends, fails or is shut down (a stop), which the next read then finds, as
// soon as an answer that acknowledges the last bytes arrives, and as soon as replyArrived() says that bytes
// that came are the reply (the peer answers before it took all). The wait is bounded by progress:
// Poco::TimeoutException when the queue has not shrunk for `stall` (a peer that reads nothing).
void awaitSendQueueEmpty(int fd, Poco::Timespan stall, const std::function<bool()>& replyArrived);

}  // namespace netkernel
