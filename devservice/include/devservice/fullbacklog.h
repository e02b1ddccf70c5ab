#pragma once

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A listener on 127.0.0.1 (or another address of loopback's, at a port given or a free one) whose queue of connections is full and never taken: the system drops the
// connects that come to it, so a client's connect there is never answered and waits out its own time-out,
// as towards a host that has gone quiet. The connections that fill the queue are its own.
namespace devservice {

class FullBacklog {
 public:
  explicit FullBacklog(const std::string& address = "127.0.0.1", uint16_t port = 0);
  FullBacklog(const FullBacklog&) = delete;
  FullBacklog& operator=(const FullBacklog&) = delete;

  uint16_t port() const { return listener_.address().port(); }
  // Waits until count connects to it are under way (the system lists them as sent and unanswered); false
  // at the time-out.
  bool waitForConnecting(size_t count, std::chrono::milliseconds timeout) const;
  // Waits until no connect to it is under way any more (each was given up); false at the time-out.
  bool waitForNoneConnecting(std::chrono::milliseconds timeout) const;

 private:
  size_t connecting() const;
  static bool waitUntil(const std::function<bool()>& holds, std::chrono::milliseconds timeout);

  Poco::Net::ServerSocket listener_;
  std::vector<Poco::Net::StreamSocket> queued_;
};

}  // namespace devservice
