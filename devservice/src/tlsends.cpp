#include "devservice/tlsends.h"

#include "devservice/connectionthreads.h"

#include "platform/sigpipe.h"

#include <Poco/Net/Context.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>


namespace devservice {
namespace {

// Server-side TLS context built from the key and certificate files, with no verification of client
// certificates.
Poco::Net::Context::Ptr serverContext(const std::string& certificateFile, const std::string& privateKeyFile) {
  return new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, privateKeyFile, certificateFile, "",
                                Poco::Net::Context::VERIFY_NONE);
}

// A connection of its own ends the listener's wait for one.
void wakeListener(uint16_t port) {
  try {
    // The socket closes as soon as it leaves scope; a failed connect is ignored.
    Poco::Net::StreamSocket wake(Poco::Net::SocketAddress("127.0.0.1", port));
  } catch (const Poco::Exception&) {
  }
}

}  // namespace

SlowHelloEnd::SlowHelloEnd(const LocalCertificates& files, std::chrono::milliseconds helloDelay)
    : listener_(Poco::Net::SocketAddress("127.0.0.1", 0)), serving_([this, files, helloDelay] {
        serve(files, helloDelay);
      }) {}

SlowHelloEnd::~SlowHelloEnd() { stop(); }

// Stops the thread first, so seen_ is final when read; later calls find the thread already joined.
std::string SlowHelloEnd::requestSeen() {
  stop();
  std::lock_guard<std::mutex> lock(mutex_);
  return seen_;
}

void SlowHelloEnd::stop() {
  if (!serving_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  wakeListener(port());
  serving_.join();
}

void SlowHelloEnd::serve(const LocalCertificates& files, std::chrono::milliseconds helloDelay) {
  platform::SigpipeBlock noSigpipe;
  try {
    Poco::Net::StreamSocket connection = listener_.acceptConnection();
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // A stop during the delay ends serve without any handshake.
      if (changed_.wait_for(lock, helloDelay, [this] { return stopping_; })) return;
    }
    connection.setReceiveTimeout(Poco::Timespan(10, 0));
    Poco::Net::SecureStreamSocket secure = Poco::Net::SecureStreamSocket::attach(
        connection, serverContext(files.certificateFile, files.privateKeyFile));
    char buffer[4096];
    // Only the first read is kept, at most 4096 bytes, so a request split over several reads is
    // recorded only in part.
    const int got = secure.receiveBytes(buffer, sizeof buffer);
    if (got > 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      seen_.assign(buffer, static_cast<size_t>(got));
    }
    // A fixed 200 answer whose 6-byte body matches its Content-Length.
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nsecret";
    secure.sendBytes(answer.data(), static_cast<int>(answer.size()));
  } catch (const Poco::Exception&) {
  }
}

HalfFrameEnd::HalfFrameEnd(const TlsFiles* tls, std::string welcome)
    : listener_(Poco::Net::SocketAddress("127.0.0.1", 0)),
      serving_([this, files = tls ? std::optional<TlsFiles>(*tls) : std::nullopt, welcome] {
        serve(files, welcome);
      }) {}

HalfFrameEnd::~HalfFrameEnd() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  wakeListener(port());
  serving_.join();
}

std::optional<std::chrono::steady_clock::time_point> HalfFrameEnd::halfSent(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Empty when the frames were not sent within timeout.
  changed_.wait_for(lock, timeout, [this] { return halfSent_.has_value(); });
  return halfSent_;
}

void HalfFrameEnd::serve(std::optional<TlsFiles> tls, const std::string& welcome) {
  platform::SigpipeBlock noSigpipe;
  try {
    Poco::Net::StreamSocket connection = listener_.acceptConnection();
    if (tls) {
      connection = Poco::Net::SecureStreamSocket::attach(
          connection, serverContext(tls->certificateFile, tls->privateKeyFile));
    }
    connection.setReceiveTimeout(Poco::Timespan(10, 0));
    std::string head;
    char buffer[4096];
    // Reads until the blank line that ends the request head; a close, or a timeout after 10
    // seconds, ends serve without an answer.
    while (head.find("\r\n\r\n") == std::string::npos) {
      const int got = connection.receiveBytes(buffer, sizeof buffer);
      if (got <= 0) return;
      head.append(buffer, static_cast<size_t>(got));
    }
    const std::string upgrade = webSocketUpgradeAnswer(head);
    connection.sendBytes(upgrade.data(), static_cast<int>(upgrade.size()));
    std::string frames;
    if (!welcome.empty()) {
      // One read from the client, taken as its first frame, must arrive before the welcome frame
      // is sent.
      if (connection.receiveBytes(buffer, sizeof buffer) <= 0) return;  // the client's first frame
      // A final text frame whose single length byte holds the welcome's size.
      frames = "\x81" + std::string(1, static_cast<char>(welcome.size())) + welcome;
    }
    // The frame header announces 100 payload bytes, but only 10 follow, leaving the client 90
    // bytes short.
    frames += "\x81" + std::string(1, static_cast<char>(100)) + std::string(10, ' ');
    connection.sendBytes(frames.data(), static_cast<int>(frames.size()));
    std::unique_lock<std::mutex> lock(mutex_);
    halfSent_ = std::chrono::steady_clock::now();
    changed_.notify_all();
    // halfSent can now report the time; the connection stays open until the destructor sets
    // stopping_.
    changed_.wait(lock, [this] { return stopping_; });
  } catch (const Poco::Exception&) {
  }
}

}  // namespace devservice
