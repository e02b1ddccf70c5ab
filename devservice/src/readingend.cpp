/*
 * Plays an HTTP server that reads request bodies slowly, at a set pace. Each accepted client runs
 * answer on the thread pool: read the head, count it, optionally send an early answer, then read
 * the body pace.bytes at a time with pace.interval pauses between rounds. Counts of heads and body
 * bytes go through mutex_ and changed_, which the waitFor methods block on. Stopping the pool ends
 * every wait and read within about one slice.
 */
#include "devservice/readingend.h"

#include "platform/sigpipe.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/SecureStreamSocket.h>

#include <poll.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>

namespace devservice {
namespace {

// What the end keeps unread in the system, at most (the system gives a little more than asked).
constexpr int kReadingEndBuffer = 4096;
// A head that grows past this many bytes without its blank line ends the connection.
constexpr size_t kReadingEndLargestHead = 16384;
const Poco::Timespan kReadingEndSlice(0, 100000);  // each wait for the client, so that a stop is seen soon

}  // namespace

ReadingEnd::ReadingEnd(Pace pace, const TlsFiles* tls) : ReadingEnd(pace, tls, EarlyAnswer()) {}

ReadingEnd::ReadingEnd(Pace pace, const TlsFiles* tls, EarlyAnswer early) : pace_(pace), early_(std::move(early)) {
  if (tls) {
    tls_ = new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, tls->privateKeyFile, tls->certificateFile, "",
                                  Poco::Net::Context::VERIFY_NONE);
  }
  threads_.limitReceiveBuffer(kReadingEndBuffer);
  threads_.start([this](Poco::Net::StreamSocket client) { answer(client); });
}

ReadingEnd::~ReadingEnd() { threads_.stop(); }

// A timeout answers -1 so callers can check for a stop and retry; 0 still means the client closed.
int ReadingEnd::receive(Poco::Net::StreamSocket& connection, char* buffer, size_t length) {
  try {
    return connection.receiveBytes(buffer, static_cast<int>(length));
  } catch (const Poco::TimeoutException&) {
    return -1;
  }
}

bool ReadingEnd::waitForHeads(size_t heads, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return heads_ >= heads; });
}

bool ReadingEnd::waitForBodyBytes(uint64_t bytes, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // countBodyBytes updates under mutex_, so a waiter cannot miss the change between its check and
  // its sleep.
  return changed_.wait_for(lock, timeout, [&] { return bodyBytesRead_.load() >= bytes; });
}

void ReadingEnd::countBodyBytes(uint64_t bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bodyBytesRead_ += bytes;
  }
  changed_.notify_all();
}

// Sleeps for ms unless the pool's wake descriptor becomes readable. Answers true only when the
// whole time passed; a stop or a poll error gives false.
bool ReadingEnd::pause(std::chrono::milliseconds ms) const {
  pollfd wake{threads_.wakeDescriptor(), POLLIN, 0};
  return ::poll(&wake, 1, static_cast<int>(ms.count())) == 0;
}

void ReadingEnd::answer(Poco::Net::StreamSocket client) {
  platform::SigpipeBlock noSigpipe;
  try {
    Poco::Net::StreamSocket connection = client;
    if (tls_) {
      // The TLS handshake inside attach gets a ten-second receive limit before the short slices
      // apply.
      client.setReceiveTimeout(Poco::Timespan(10, 0));
      connection = Poco::Net::SecureStreamSocket::attach(client, tls_);
    }
    connection.setReceiveTimeout(kReadingEndSlice);
    char buffer[4096];
    std::string head;
    size_t headEnd = std::string::npos;
    // Collects bytes until the blank line that ends the head; timeouts just loop, so a stop is
    // noticed.
    while ((headEnd = head.find("\r\n\r\n")) == std::string::npos) {
      if (head.size() > kReadingEndLargestHead || threads_.stopping()) return;
      const int got = receive(connection, buffer, sizeof buffer);
      if (got == 0) return;
      if (got > 0) head.append(buffer, static_cast<size_t>(got));
    }
    Poco::Net::HTTPRequest request;
    std::istringstream headText(head.substr(0, headEnd + 4));
    request.read(headText);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++heads_;
    }
    changed_.notify_all();
    if (!early_.text.empty()) {
      connection.sendBytes(early_.text.data(), static_cast<int>(early_.text.size()));
      if (early_.closes) return;
    }
    // An interim reply ("HTTP/1.1 1xx") leaves the answer to come after the body.
    const bool answered = !early_.text.empty() && early_.text.compare(0, 10, "HTTP/1.1 1") != 0;
    const uint64_t early = head.size() - headEnd - 4;  // body bytes that came with the head
    countBodyBytes(early);
    // A missing or negative content length means no body is read. E.g. a length of 100 with 30
    // body bytes already in the head leaves 70.
    uint64_t left = static_cast<uint64_t>(std::max<int64_t>(0, request.getContentLength64()));
    left -= std::min(left, early);
    while (left > 0) {
      // A zero pace never reads the body; the connection is held until the end stops.
      if (pace_.bytes == 0) {
        pause(std::chrono::hours(24));  // until the end stops
        return;
      }
      // Each round reads at most pace.bytes, in pieces no larger than the buffer or what is left.
      for (size_t budget = pace_.bytes; budget > 0 && left > 0;) {
        if (threads_.stopping()) return;
        const int got = receive(connection, buffer, std::min<uint64_t>({budget, left, sizeof buffer}));
        if (got == 0) return;
        if (got < 0) continue;
        budget -= static_cast<size_t>(got);
        left -= static_cast<uint64_t>(got);
        countBodyBytes(static_cast<uint64_t>(got));
      }
      if (!pause(pace_.interval)) return;
    }
    // A final early answer already went out, so no 200 follows.
    if (answered) return;
    // Content-Length 11 matches the eleven characters of {"errNo":0}.
    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\nConnection: close\r\n\r\n"
        "{\"errNo\":0}";
    connection.sendBytes(answer.data(), static_cast<int>(answer.size()));
  } catch (const Poco::Exception&) {
    // the client went, or spoke no HTTP
  }
}

}  // namespace devservice
