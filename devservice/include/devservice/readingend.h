#pragma once

#include "devservice/connectionthreads.h"
#include "devservice/server.h"

#include <Poco/Net/Context.h>
#include <Poco/Net/StreamSocket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

// An HTTP end on 127.0.0.1 (port 0) that takes a request's body at a set pace, or never: an upload over a
// slow link, and a server that reads nothing. Each connection (a thread of its own, plain or TLS with the
// given files) reads the request's head, then its body (by its Content-Length) a few bytes per interval,
// and answers 200 with {"errNo":0} and "Connection: close" once the whole body came; at a pace of no bytes
// it reads none of the body and holds the connection until the end stops. The system keeps only a little of
// what a client sent and the end has not read (a small receive buffer), so the client's own system holds
// the rest. The end stops every connection with itself.
//
// An early answer goes out as it is once the head came, before any of the body is read: a server or a
// proxy that refuses the body (413, 407), or an interim reply ("100 Continue", an early hint). With
// `closes` the end then closes the connection, the body unread; else it reads the body at its pace, and
// answers 200 after it only when the early answer was an interim one.
namespace devservice {

class ReadingEnd {
 public:
  struct Pace {
    size_t bytes = 4096;  // per interval; 0: the body is never read
    std::chrono::milliseconds interval{50};
  };

  struct EarlyAnswer {
    std::string text;  // empty: none
    bool closes = false;
  };

  explicit ReadingEnd(Pace pace, const TlsFiles* tls = nullptr);
  ReadingEnd(Pace pace, const TlsFiles* tls, EarlyAnswer early);
  ~ReadingEnd();
  ReadingEnd(const ReadingEnd&) = delete;
  ReadingEnd& operator=(const ReadingEnd&) = delete;

  uint16_t port() const { return threads_.port(); }
  // Body bytes read so far, on every connection.
  uint64_t bodyBytesRead() const { return bodyBytesRead_.load(); }
  // Waits until that many requests' heads have come, on every connection; false at the time-out.
  bool waitForHeads(size_t heads, std::chrono::milliseconds timeout) const;
  // Waits until that many body bytes were read (the client may be done before the end read all it sent);
  // false at the time-out.
  bool waitForBodyBytes(uint64_t bytes, std::chrono::milliseconds timeout) const;

 private:
  void answer(Poco::Net::StreamSocket client);
  // Up to length bytes; 0 when the client went; -1 when nothing came within a slice of time.
  int receive(Poco::Net::StreamSocket& connection, char* buffer, size_t length);
  // Waits ms; false when the end stops meanwhile.
  bool pause(std::chrono::milliseconds ms) const;
  void countBodyBytes(uint64_t bytes);

  const Pace pace_;
  const EarlyAnswer early_;
  Poco::Net::Context::Ptr tls_;  // null: plain
  std::atomic<uint64_t> bodyBytesRead_{0};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  size_t heads_ = 0;
  ConnectionThreads threads_;  // stopped first: its threads use the members above
};

}  // namespace devservice
