/*
 * Runs the test time-protocol server. The constructor binds a listening socket on a free loopback
 * port and starts a thread that polls it every 20 ms, so the destructor's stop flag is seen within
 * that time before the join. Each accepted connection is counted. A stalling server keeps it open
 * in m_held until destruction; otherwise the server sends the answer's bytes, if any, and closes.
 */
#include "timeserver.h"

#include <Poco/Net/SocketAddress.h>

// The shifts take the bytes from most to least significant, so the high byte goes out first.
std::string TimeServer::seconds(uint32_t value) {
  return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                     static_cast<char>(value)};
}

TimeServer::TimeServer(Answer answer) : TimeServer(std::move(answer), false) {}

TimeServer TimeServer::stalling() { return TimeServer(nullptr, true); }

TimeServer::TimeServer(Answer answer, bool stall)
    : m_answer(std::move(answer)), m_stall(stall), m_socket(Poco::Net::SocketAddress("127.0.0.1", 0)) {
  m_port = m_socket.address().port();
  m_thread = std::thread([this] { run(); });
}

TimeServer::~TimeServer() {
  m_stop = true;
  m_thread.join();
  for (auto& socket : m_held) socket.close();
  m_socket.close();
}

void TimeServer::run() {
  while (!m_stop) {
    if (!m_socket.poll(Poco::Timespan(0, 20000), Poco::Net::Socket::SELECT_READ)) continue;
    try {
      Poco::Net::StreamSocket connection = m_socket.acceptConnection();
      ++m_connections;
      if (m_stall) {
        m_held.push_back(connection);
        continue;
      }
      const std::string bytes = m_answer();
      if (!bytes.empty()) connection.sendBytes(bytes.data(), static_cast<int>(bytes.size()));
      connection.shutdownSend();
      connection.close();
    } catch (...) {
    }
  }
}

// The port is bound only while probe lives and is released on return, so a connection to it is
// refused unless something else binds it meanwhile.
uint16_t closedPort() {
  Poco::Net::ServerSocket probe(Poco::Net::SocketAddress("127.0.0.1", 0));
  return probe.address().port();
}
