/*
 * Serves a single HTTPS connection on a thread started by the constructor. The thread polls the
 * listener every 20 ms until a client comes or stopping is set. It then attaches TLS with the
 * given files, reads up to the request head's empty line, sends head, and writes one "a" per
 * interval. m_mutex guards m_stopping and m_headSent, and m_changed wakes both waitHeadSent and
 * the trickle wait, so the destructor's notify ends the loop without waiting out an interval.
 */
#include "tricklinghost.h"

#include "platform/sigpipe.h"

#include <Poco/Exception.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/SocketAddress.h>

// m_listener is declared before m_serving, so the socket is bound before the serving thread polls
// it.
TricklingHttpsHost::TricklingHttpsHost(const devservice::LocalCertificates& files, std::string head,
                                       std::chrono::milliseconds interval)
    : m_listener(Poco::Net::SocketAddress("127.0.0.1", 0)),
      m_serving([this, files, head = std::move(head), interval] { serve(files, head, interval); }) {}

TricklingHttpsHost::~TricklingHttpsHost() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
    m_changed.notify_all();
  }
  m_serving.join();
}

bool TricklingHttpsHost::waitHeadSent(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, timeout, [this] { return m_headSent; });
}

void TricklingHttpsHost::serve(const devservice::LocalCertificates& files, const std::string& head,
                               std::chrono::milliseconds interval) {
  platform::SigpipeBlock noSigpipe;
  const auto stopping = [this] {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopping;
  };
  try {
    while (!m_listener.poll(Poco::Timespan(0, 20000), Poco::Net::Socket::SELECT_READ)) {
      if (stopping()) return;
    }
    Poco::Net::StreamSocket connection = m_listener.acceptConnection();
    connection.setReceiveTimeout(Poco::Timespan(10, 0));
    connection.setSendTimeout(Poco::Timespan(10, 0));
    Poco::Net::Context::Ptr context = new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, files.privateKeyFile,
                                                             files.certificateFile, "", Poco::Net::Context::VERIFY_NONE);
    Poco::Net::SecureStreamSocket secure = Poco::Net::SecureStreamSocket::attach(connection, context);
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const int got = secure.receiveBytes(buffer, sizeof buffer);
      // A client that closes or fails before the empty line ends the thread with nothing sent.
      if (got <= 0) return;
      request.append(buffer, static_cast<size_t>(got));
    }
    secure.sendBytes(head.data(), static_cast<int>(head.size()));
    std::unique_lock<std::mutex> lock(m_mutex);
    m_headSent = true;
    m_changed.notify_all();
    // One byte per interval until the host ends or the client has gone (the write then fails).
    while (!m_changed.wait_for(lock, interval, [this] { return m_stopping; })) {
      // The mutex is released around the write, so a send that blocks for up to its 10 s time-out
      // does not keep the destructor from setting m_stopping.
      lock.unlock();
      const int sent = secure.sendBytes("a", 1);
      lock.lock();
      if (sent != 1) return;
    }
  } catch (const Poco::Exception&) {
  }
}
