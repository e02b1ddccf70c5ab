#pragma once

#include "devservice/certificates.h"
#include "devservice/server.h"

#include <Poco/Net/ServerSocket.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// Ends for one connection each, on a socket of their own on 127.0.0.1 (port 0), that misbehave in the ways
// a client's waits and checks must withstand. Each serves the first connection it takes and ends with
// itself, cutting short whatever it is waiting for.
namespace devservice {

// An HTTPS end slow to answer the client's TLS hello: it takes the connection, waits helloDelay, then does
// the TLS handshake with the given certificate, reads what the client sends after it and answers
// "HTTP/1.1 200 OK" with the body "secret".
class SlowHelloEnd {
 public:
  SlowHelloEnd(const LocalCertificates& files, std::chrono::milliseconds helloDelay);
  ~SlowHelloEnd();
  SlowHelloEnd(const SlowHelloEnd&) = delete;
  SlowHelloEnd& operator=(const SlowHelloEnd&) = delete;

  uint16_t port() const { return listener_.address().port(); }
  // What reached the end after the handshake ("" when nothing did). Ends the end first: call it once the
  // client is done.
  std::string requestSeen();

 private:
  void serve(const LocalCertificates& files, std::chrono::milliseconds helloDelay);
  void stop();

  Poco::Net::ServerSocket listener_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::string seen_;
  std::thread serving_;
};

// A WebSocket end (plain, or TLS with the given files) that takes the upgrade, then sends the beginning of
// a text frame of 100 bytes, 10 of them, and nothing more. With a welcome it first waits for the client's
// first frame and answers it with the welcome as a whole text frame (under 126 bytes).
class HalfFrameEnd {
 public:
  explicit HalfFrameEnd(const TlsFiles* tls, std::string welcome = "");
  ~HalfFrameEnd();
  HalfFrameEnd(const HalfFrameEnd&) = delete;
  HalfFrameEnd& operator=(const HalfFrameEnd&) = delete;

  uint16_t port() const { return listener_.address().port(); }
  // When the half frame left; nullopt if it did not within the time-out.
  std::optional<std::chrono::steady_clock::time_point> halfSent(std::chrono::milliseconds timeout);

 private:
  void serve(std::optional<TlsFiles> tls, const std::string& welcome);

  Poco::Net::ServerSocket listener_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::chrono::steady_clock::time_point> halfSent_;
  bool stopping_ = false;
  std::thread serving_;
};

}  // namespace devservice
