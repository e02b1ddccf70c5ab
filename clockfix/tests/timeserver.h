#pragma once

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A TCP server on 127.0.0.1 for the time protocol: each connection gets the bytes the answer function
// makes at that moment and is closed; a stalling server accepts and never writes (nor closes until it
// stops). It also stands in for an HTTPS host that accepts and never speaks TLS.
class TimeServer {
 public:
  using Answer = std::function<std::string()>;

  static std::string seconds(uint32_t secondsSince1900);  // the four big-endian bytes

  explicit TimeServer(Answer answer);
  static TimeServer stalling();
  ~TimeServer();
  TimeServer(const TimeServer&) = delete;
  TimeServer& operator=(const TimeServer&) = delete;
  TimeServer(TimeServer&&) = delete;

  uint16_t port() const { return m_port; }
  int connections() const { return m_connections; }

 private:
  TimeServer(Answer answer, bool stall);
  void run();

  Answer m_answer;
  bool m_stall;
  Poco::Net::ServerSocket m_socket;
  uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_connections{0};
  std::vector<Poco::Net::StreamSocket> m_held;
  std::thread m_thread;
};

// A port on 127.0.0.1 that nobody listens on.
uint16_t closedPort();
