#pragma once

#include "devservice/certificates.h"

#include <Poco/Net/ServerSocket.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

// An HTTPS web host on 127.0.0.1 that never finishes its answer's header: for its first connection it does
// the TLS handshake, reads the request's head, sends the head given, then a byte of "a" every interval for
// as long as the client stays, so that no single read of the client waits long. Ends with itself, closing
// the connection.
class TricklingHttpsHost {
 public:
  TricklingHttpsHost(const devservice::LocalCertificates& files, std::string head, std::chrono::milliseconds interval);
  ~TricklingHttpsHost();
  TricklingHttpsHost(const TricklingHttpsHost&) = delete;
  TricklingHttpsHost& operator=(const TricklingHttpsHost&) = delete;

  uint16_t port() const { return m_listener.address().port(); }
  // Waits until the head has gone out; false at the time-out.
  bool waitHeadSent(std::chrono::milliseconds timeout);

 private:
  void serve(const devservice::LocalCertificates& files, const std::string& head, std::chrono::milliseconds interval);

  Poco::Net::ServerSocket m_listener;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_stopping = false;
  bool m_headSent = false;
  std::thread m_serving;
};
