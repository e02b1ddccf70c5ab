#include "platform/stepdeadline.h"
#include "platform/tlsclient.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A peer on 127.0.0.1 that sends its opening at once, then one byte every 50 ms until the client goes or
// the case ends: no single read waits past any time-out.
class TricklingPeer {
 public:
  explicit TricklingPeer(std::string opening) : server_(Poco::Net::SocketAddress("127.0.0.1", 0)) {
    thread_ = std::thread([this, opening = std::move(opening)] {
      try {
        Poco::Net::StreamSocket client = server_.acceptConnection();
        client.sendBytes(opening.data(), static_cast<int>(opening.size()));
        while (!done_) {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          if (client.sendBytes("a", 1) != 1) break;
        }
      } catch (const Poco::Exception&) {
        // the client went
      }
    });
  }
  ~TricklingPeer() {
    done_ = true;
    thread_.join();
  }
  Poco::Net::SocketAddress address() const { return server_.address(); }

 private:
  Poco::Net::ServerSocket server_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Reads an answer's header to its empty line, a byte at a time.
void readHeader(Poco::Net::StreamSocket& socket) {
  std::string header;
  char byte = 0;
  while (header.size() < 4 || header.compare(header.size() - 4, 4, "\r\n\r\n") != 0) {
    if (socket.receiveBytes(&byte, 1) != 1) throw Poco::Net::ConnectionResetException("the header's end");
    header += byte;
  }
}

TEST(StepDeadline, EndsAStepThePeerTricklesAsATimeOut) {
  // Each read gets a byte well within the socket's time-out of 2 s; the step as a whole has half a second.
  const Poco::Timespan eachRead(2, 0);
  const Poco::Timespan wholeStep(0, 500000);
  {
    // A header that never ends.
    TricklingPeer peer("HTTP/1.1 200 OK\r\nX-Slow: ");
    Poco::Net::StreamSocket socket;
    socket.connect(peer.address(), eachRead);
    socket.setReceiveTimeout(eachRead);
    const auto start = Clock::now();
    EXPECT_THROW(platform::runWithin(socket, wholeStep, "header", [&] { readHeader(socket); }),
                 Poco::TimeoutException);
    EXPECT_LT(secondsSince(start), 5.0);
  }
  {
    // A TLS record header announcing 16 KB, whose bytes then come one at a time, inside POCO's handshake.
    TricklingPeer peer(std::string("\x16\x03\x03\x40\x00", 5));
    Poco::Net::SecureStreamSocket socket(platform::clientTlsContext());
    socket.setLazyHandshake(true);
    socket.connect(peer.address(), eachRead);
    platform::boundSocketWaits(socket, eachRead, eachRead);
    const auto start = Clock::now();
    EXPECT_THROW(platform::runWithin(socket, wholeStep, "handshake", [&] { return socket.completeHandshake(); }),
                 Poco::TimeoutException);
    EXPECT_LT(secondsSince(start), 5.0);
  }
}

TEST(StepDeadline, LeavesAStepThatEndsInTimeAndItsSocketAsTheyAre) {
  TricklingPeer peer("HTTP/1.1 200 OK\r\n\r\n");
  Poco::Net::StreamSocket socket;
  socket.connect(peer.address(), Poco::Timespan(2, 0));
  socket.setReceiveTimeout(Poco::Timespan(2, 0));
  {
    platform::StepDeadline deadline(socket, Poco::Timespan(0, 200000));
    readHeader(socket);
    EXPECT_FALSE(deadline.expired());
  }
  // Past the ended step's deadline, the socket still reads what the peer sends.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  char byte = 0;
  EXPECT_EQ(socket.receiveBytes(&byte, 1), 1);
  EXPECT_EQ(byte, 'a');
  // A step's own failure stays its own.
  EXPECT_THROW(platform::runWithin(socket, Poco::Timespan(10, 0), "step",
                                   [] { throw Poco::Net::ConnectionResetException("peer"); }),
               Poco::Net::ConnectionResetException);
}

// A descriptor the deadline's stop switch cannot copy (here a number that cannot be open, as when none is
// left) fails the step as POCO's clients fail, with Poco::IOException, which its callers catch: the
// switch's own report is no Poco::Exception.
TEST(StepDeadline, ADescriptorItCannotCopyFailsAsAnIOException) {
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  EXPECT_THROW(platform::StepDeadline(static_cast<int>(limit.rlim_cur), Poco::Timespan(1, 0)), Poco::IOException);
}

// A peer that reads each request's head, then resets the connection (a close with unread bytes and no
// linger), so that the client's read of the answer fails.
class ResettingPeer {
 public:
  ResettingPeer() : server_(Poco::Net::SocketAddress("127.0.0.1", 0)) {
    thread_ = std::thread([this] {
      try {
        Poco::Net::StreamSocket client = server_.acceptConnection();
        std::string head;
        char buffer[1024];
        while (head.find("\r\n\r\n") == std::string::npos) {
          const int got = client.receiveBytes(buffer, sizeof buffer);
          if (got <= 0) return;
          head.append(buffer, static_cast<size_t>(got));
        }
        client.setLinger(true, 0);
        client.close();
      } catch (const Poco::Exception&) {
      }
    });
  }
  ~ResettingPeer() { thread_.join(); }
  Poco::Net::SocketAddress address() const { return server_.address(); }

 private:
  Poco::Net::ServerSocket server_;
  std::thread thread_;
};

// Whether the connection on the descriptor has been shut down (it reads its end at once); a connection to
// a peer that sends nothing reads nothing otherwise.
bool shutDown(int fd) {
  pollfd probe{fd, POLLIN | POLLRDHUP, 0};
  return ::poll(&probe, 1, 0) > 0;
}

// A connection of its own to the listener (which never takes it: the system completes it), on the lowest
// free descriptor from `at` on; -1 when none could be made.
int connectionAt(const Poco::Net::ServerSocket& listener, int at) {
  const int made = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (made < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(listener.address().port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(made, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(made);
    return -1;
  }
  if (made == at) return made;
  const int placed = ::fcntl(made, F_DUPFD_CLOEXEC, at);
  ::close(made);
  return placed;
}

// POCO closes a session's socket itself inside a step when a read fails (receiveResponse on a reset), and
// the number is free at once: another connection, of any thread, may take it while the step's deadline is
// still armed. The deadline's end never shuts that connection down. Here the step itself puts a connection
// of the test's own on the very number, then lets the deadline pass: a second deadline, armed after the
// step's, has fired once its own socket is shut down. Before, the step's deadline shut the newcomer down.
TEST(StepDeadline, NeverShutsDownAConnectionThatTookTheNumberOfTheStepsClosedSocket) {
  ResettingPeer peer;
  Poco::Net::ServerSocket bystanders(Poco::Net::SocketAddress("127.0.0.1", 0));
  Poco::Net::StreamSocket marker(bystanders.address());
  Poco::Net::HTTPClientSession session(peer.address());
  session.setTimeout(Poco::Timespan(10, 0));
  Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/", Poco::Net::HTTPMessage::HTTP_1_1);
  session.sendRequest(request);
  const int number = static_cast<int>(session.socket().impl()->sockfd());
  const Poco::Timespan wholeStep(1, 0);  // far longer than the reset takes to come
  int newcomer = -1;
  bool closedInside = false;
  bool deadlinePassed = false;
  try {
    platform::runWithin(session.socket(), wholeStep, "header", [&] {
      platform::StepDeadline later(marker, wholeStep);
      Poco::Net::HTTPResponse response;
      try {
        session.receiveResponse(response);
      } catch (const Poco::Exception&) {
        closedInside = !session.socket().impl()->initialized();
        newcomer = connectionAt(bystanders, number);
        pollfd marked{marker.impl()->sockfd(), POLLIN | POLLRDHUP, 0};
        deadlinePassed = ::poll(&marked, 1, 20000) > 0;
        throw;
      }
    });
    ADD_FAILURE() << "the reset peer's answer was read";
  } catch (const Poco::Exception&) {
  }
  ASSERT_TRUE(closedInside) << "POCO left the session's socket open";
  ASSERT_EQ(newcomer, number) << "the closed socket's number was not free for the newcomer";
  ASSERT_TRUE(deadlinePassed);
  EXPECT_FALSE(shutDown(newcomer)) << "the step's deadline shut down the connection that took its number";
  ::close(newcomer);
}

// A step that ends just as its deadline comes either ends in time with its socket whole or is a time-out:
// never a success over a socket the deadline has shut down. Steps end here a little before or after their
// deadlines, spread over the moments the watch may fire at, many times; each outcome must agree with its
// socket. Before, the outcome was read before the deadline left the watch, which could fire between the
// two and shut the socket of a step reported in time.
TEST(StepDeadline, AStepEndingJustAtItsDeadlineIsInTimeOnlyWithItsSocketWhole) {
  using Micros = std::chrono::microseconds;
  const Micros timeout(100);
  int fds[2] = {-1, -1};
  int inTime = 0;
  int late = 0;
  int inTimeButShut = 0;
  for (int step = 0; step < 20000; ++step) {
    if (fds[0] < 0) {
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    }
    const auto end = Clock::now() + timeout + Micros(step % 100 - 20);
    bool ended = false;
    {
      platform::StepDeadline deadline(fds[0], Poco::Timespan(timeout.count()));
      while (Clock::now() < end) {
      }
      ended = !deadline.expired();
    }
    // The deadline is gone: nothing shuts the socket down any more.
    if (!ended) {
      ++late;
    } else if (shutDown(fds[0])) {
      ++inTimeButShut;
    } else {
      ++inTime;
      continue;
    }
    ::close(fds[0]);
    ::close(fds[1]);
    fds[0] = fds[1] = -1;
  }
  if (fds[0] >= 0) {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  EXPECT_EQ(inTimeButShut, 0) << "of " << inTime + inTimeButShut << " steps in time, " << late << " late";
}

}  // namespace
