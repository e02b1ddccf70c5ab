/*
 * Makes a listening socket whose connection queue is full, so further connects to its port hang
 * unanswered. It counts such hanging connects from the system's connection tables. The constructor
 * fills the queue itself; connecting and the two waits then watch for clients that later try the
 * port.
 */
#include "devservice/fullbacklog.h"

#include <Poco/Exception.h>
#include <Poco/Net/SocketAddress.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace devservice {
namespace {

constexpr int kMostQueued = 16;
const Poco::Timespan kQueuedWithin(0, 300000);
constexpr const char* kSynSent = "02";  // the state's number in the system's table of connections

}  // namespace

// With a backlog of 0, connects up to kMostQueued times and keeps each answered connection open in
// queued_ so its place stays taken. If none times out within kQueuedWithin (0 s plus 300000 µs,
// i.e. 0.3 s), it throws.
FullBacklog::FullBacklog(const std::string& address, uint16_t port)
    : listener_(Poco::Net::SocketAddress(address, port), 0) {
  // The queue takes what its length allows; the first connect it no longer answers shows it full.
  for (int i = 0; i < kMostQueued; ++i) {
    Poco::Net::StreamSocket connection;
    try {
      connection.connect(listener_.address(), kQueuedWithin);
    } catch (const Poco::TimeoutException&) {
      return;  // its unanswered connect goes with it
    }
    queued_.push_back(connection);
  }
  throw std::runtime_error("devservice: the listener's queue never filled");
}

size_t FullBacklog::connecting() const {
  char port[8];
  // Remote addresses in /proc/net/tcp end in the port as four uppercase hex digits, e.g. 8080
  // gives :1F90. A line counts when its state is SYN-SENT toward this port, and the IPv4 and IPv6
  // tables are summed.
  std::snprintf(port, sizeof port, ":%04X", static_cast<unsigned>(this->port()));
  size_t count = 0;
  for (const char* file : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream table(file);
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      if (state == kSynSent && remote.size() > 5 && remote.compare(remote.size() - 5, 5, port) == 0) ++count;
    }
  }
  return count;
}

bool FullBacklog::waitForConnecting(size_t count, std::chrono::milliseconds timeout) const {
  return waitUntil([&] { return connecting() >= count; }, timeout);
}

bool FullBacklog::waitForNoneConnecting(std::chrono::milliseconds timeout) const {
  return waitUntil([&] { return connecting() == 0; }, timeout);
}

// holds is checked before each 10 ms sleep, so a condition already true returns at once even with
// a zero timeout.
bool FullBacklog::waitUntil(const std::function<bool()>& holds, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace devservice
