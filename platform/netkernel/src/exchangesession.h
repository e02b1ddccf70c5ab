#pragma once

#include "platform/tlsclient.h"
#include "taskcontrol.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SSLException.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/Session.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Timespan.h>

#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <ios>
#include <string>
#include <type_traits>
#include <utility>

namespace netkernel {

// Raw access to the bytes of a session after a reply's header: the core reads reply bodies itself so
// that a reply cut short is told apart from a whole one.
class ReplySource {
 public:
  virtual ~ReplySource() = default;
  // Up to length bytes; 0 at the end of the connection.
  virtual int readSome(char* buffer, std::streamsize length) = 0;
  // The next byte, or -1 at the end of the connection.
  virtual int nextByte() = 0;
  // True once the connection (and its TLS handshake) stood.
  virtual bool connected() const = 0;
};

// One connection of the core, kept alive between requests: a client session with the raw reply access,
// lent to one task at a time (whose stop switch then shuts it down) and kept by the connection pool in
// between.
class Connection : public ReplySource {
 public:
  virtual Poco::Net::HTTPClientSession& session() = 0;
  // Lends the connection to a task (its stop switch and connect time-out), or takes it back (null).
  virtual void bind(TaskControl* control, Poco::Timespan connectTimeout) = 0;
  // The time-out of each read and write of a connection that stands.
  virtual void keepTimeout(Poco::Timespan timeout) = 0;
  // Bytes the socket took since the count was reset.
  virtual int64_t written() const = 0;
  virtual void resetWritten() = 0;
  // Waits for the first byte of a reply: false when the connection ended (or failed) before it.
  virtual bool replyBegins() = 0;
  // True when bytes came that the session has not handed out yet: after a header POCO refused, its reader
  // stopped before the end of what came, so the peer's end did not cut the header there.
  virtual bool bytesUnread() const = 0;
  // True while the connection stands and the server has sent nothing since the last reply: a close, or
  // any stray byte, makes it unusable.
  virtual bool quiet() = 0;
  // TLS: the session to resume on a new connection to the same place (null when there is none yet); and
  // the one a new connection offers the server.
  virtual Poco::Net::Session::Ptr tlsSession() { return nullptr; }
  virtual void resumeFrom(Poco::Net::Session::Ptr) {}
  // TLS: whether the handshake resumed an earlier session.
  virtual bool resumed() const { return false; }
};

// A client session (plain or TLS) that hands its socket to the stop switch of the task it is lent to before
// the socket connects (through the proxy setting's tunnel, the proxy's connection before it connects), so
// that a stop or the task's whole-time limit ends at once a connect the peer never answers, and takes it
// back before closing it. A TLS session, straight or through the tunnel, completes its handshake as a
// whole within the connect time-out however slowly the server sends (the session on its own would wait for
// a silent peer without end) and then checks that the certificate names the host. Every wait for the peer,
// over TLS as over plain, lasts at most its one time-out (platform::boundSocketWaits).
template <class Session>
class ExchangeSession : public Session, public Connection {
 public:
  template <class... Args>
  explicit ExchangeSession(Args&&... args) : Session(std::forward<Args>(args)...) {}
  ~ExchangeSession() override {
    if (control_) control_->detachSocket();
    // A connection that failed goes without a word more: over TLS the close would first wait out the send
    // time-out again, passing on what the peer never took, and then its close alert.
    if (this->networkException() && this->socket().impl()->initialized()) {
      ::shutdown(static_cast<int>(this->socket().impl()->sockfd()), SHUT_RDWR);
    }
  }

  Poco::Net::HTTPClientSession& session() override { return *this; }
  int readSome(char* buffer, std::streamsize length) override { return this->read(buffer, length); }
  int nextByte() override { return this->get(); }
  bool connected() const override { return connected_; }

  void bind(TaskControl* control, Poco::Timespan connectTimeout) override {
    if (control_) control_->detachSocket();
    control_ = control;
    connectTimeout_ = connectTimeout;
    if (control_ && connected_ && this->socket().impl()->initialized()) {
      control_->attachSocket(this->socket().impl()->sockfd());
    }
  }

  void keepTimeout(Poco::Timespan timeout) override {
    if (timeout == timeout_) return;
    platform::boundSocketWaits(this->socket(), timeout, timeout);
    timeout_ = timeout;
  }

  int64_t written() const override { return written_; }
  void resetWritten() override { written_ = 0; }

  bool replyBegins() override {
    try {
      return this->peek() != std::char_traits<char>::eof();
    } catch (const Poco::Exception&) {
      return false;
    }
  }

  bool bytesUnread() const override { return this->buffered() > 0; }

  bool quiet() override {
    if (!connected_ || !this->connected() || this->buffered() > 0) return false;
    const poco_socket_t fd = this->socket().impl()->sockfd();
    pollfd probe{fd, POLLIN, 0};
    if (::poll(&probe, 1, 0) != 0) return false;  // a close, an error or stray bytes arrived
    if constexpr (std::is_base_of_v<Poco::Net::HTTPSClientSession, Session>) {
      try {
        if (this->socket().impl()->available() > 0) return false;  // bytes decrypted and not yet taken
      } catch (const Poco::Exception&) {
        return false;
      }
    }
    return true;
  }

  Poco::Net::Session::Ptr tlsSession() override {
    if constexpr (std::is_base_of_v<Poco::Net::HTTPSClientSession, Session>) {
      try {
        if (!connected_ || !this->connected()) return nullptr;
        Poco::Net::SecureStreamSocket secure(this->socket());
        Poco::Net::Session::Ptr current = secure.currentSession();
        if (current && SSL_SESSION_is_resumable(current->sslSession())) return current;
      } catch (const Poco::Exception&) {
      }
    }
    return nullptr;
  }
  void resumeFrom(Poco::Net::Session::Ptr session) override { resume_ = std::move(session); }
  bool resumed() const override { return resumed_; }

 protected:
  int write(const char* buffer, std::streamsize length) override {
    // Nothing more goes out after a failure: the streams flush what they hold as they go, and each such
    // write would wait out the send time-out again.
    if (const Poco::Exception* failed = this->networkException()) failed->rethrow();
    int n = 0;
    try {
      n = Session::write(buffer, length);
    } catch (const Poco::IOException& e) {
      // A plain socket's send that its time-out ended says "would block"; the TLS layer's says time-out.
      if (e.code() != EAGAIN && e.code() != EWOULDBLOCK) throw;
      const Poco::TimeoutException late("Nothing sent within the send time-out");
      this->setException(late);  // what the session answers when the stream asks
      throw late;
    }
    if (n > 0) written_ += n;
    return n;
  }

  void connect(const Poco::Net::SocketAddress& address) override {
    connected_ = false;
    try {
      if constexpr (std::is_base_of_v<Poco::Net::HTTPSClientSession, Session>) {
        // Straight to the server or through the proxy's tunnel; the socket is the session's only afterwards.
        this->connectBeforeHandshake(address, connectTimeout_, std::string(), resume_,
                                     [this](const Poco::Net::StreamSocket& socket) { watch(socket); });
        Poco::Net::SecureStreamSocket secure(this->socket());
        // The connection gave the socket the session's time-outs (kept through the handshake).
        timeout_ = secure.getReceiveTimeout();
        // The handshake as a whole within the connect time-out, however slowly the server sends.
        platform::completeHandshakeWithin(secure, connectTimeout_);
        secure.verifyPeerCertificate();
        resumed_ = secure.sessionWasReused();
      } else {
        platform::connectWatched(
            this->socket(), address, platform::connectionHost(*this),
            [this](const Poco::Net::StreamSocket& socket) { watch(socket); }, [&] { Session::connect(address); });
        timeout_ = this->socket().getReceiveTimeout();
      }
    } catch (...) {
      if (control_) control_->detachSocket();
      throw;
    }
    connected_ = true;
  }

  // A request through a plain proxy names its server in the absolute form, an IPv6 address in brackets as a
  // URI has it: POCO's session leaves them out, and a proxy cannot read "http://::1:8080/". Over a tunnel
  // it names no server.
  std::string proxyRequestPrefix() const override {
    if constexpr (std::is_base_of_v<Poco::Net::HTTPSClientSession, Session>) {
      return Session::proxyRequestPrefix();
    } else {
      return "http://" + platform::hostAndPort(this->getHost(), this->getPort());
    }
  }

 private:
  // The socket to connect goes to the stop switch, which shuts it down at once when the task is halted
  // already: then nothing is sent.
  void watch(const Poco::Net::StreamSocket& socket) {
    if (!control_) return;
    control_->attachSocket(socket.impl()->sockfd());
    if (control_->halted()) throw Poco::Net::ConnectionResetException("halted before connecting");
  }

  TaskControl* control_ = nullptr;
  Poco::Timespan connectTimeout_;
  Poco::Timespan timeout_;  // of reads and writes, as the socket was given it
  Poco::Net::Session::Ptr resume_;
  int64_t written_ = 0;
  bool connected_ = false;
  bool resumed_ = false;
};

using PlainExchangeSession = ExchangeSession<Poco::Net::HTTPClientSession>;
using TlsExchangeSession = ExchangeSession<platform::DeferredHandshakeSession>;

}  // namespace netkernel
