#include "platform/stepdeadline.h"
#include "platform/tlsclient.h"

#include <Poco/Net/NetException.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>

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

}  // namespace
