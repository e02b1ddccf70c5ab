#pragma once

#include "platform/tlsclient.h"
#include "sendqueue.h"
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

#include <fcntl.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <ios>
#include <memory>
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

// What a reply that came while a request's body goes out means for the rest of the body.
enum class EarlyReply {
  None,      // no final answer yet (nothing, or interim replies only): the body goes on, watched
  LetsGoOn,  // a final answer that lets the body go on (2xx): it goes on, no longer watched
  Stops,     // a final answer that refuses the body (300 and above), or one that could not be read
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
  // True when bytes of a reply can be read without waiting. Over TLS what came may be the session's own
  // records (a TLS 1.3 server's tickets) and no reply: they are taken in first.
  virtual bool replyWaiting() = 0;
  // While the request's body goes out (watch set; null once it is out): each write waits for room in the
  // socket or for the reply, and watch is called whenever bytes of a reply wait, to read what came and say
  // what it means for the rest of the body. Once it stopped the body, nothing more is written; once a
  // final answer came, a write that fails leaves the exchange to that answer.
  virtual void watchReply(std::function<EarlyReply()> watch) = 0;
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
    // time-out again, passing on what the peer never took, and then its close alert. So does one whose
    // answer came before its body was out: the rest of the body stays unsent.
    if ((this->networkException() || answered_) && this->socket().impl()->initialized()) {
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

  bool replyWaiting() override {
    try {
      if (this->buffered() > 0) return true;
      if (!connected_ || !this->socket().impl()->initialized()) return false;
      const int fd = static_cast<int>(this->socket().impl()->sockfd());
      if constexpr (std::is_base_of_v<Poco::Net::HTTPSClientSession, Session>) {
        if (arrivedBytes(fd) == 0 && this->socket().impl()->available() <= 0) return false;
        takeInArrivals(fd);
        return this->buffered() > 0;
      } else {
        return arrivedBytes(fd) > 0;
      }
    } catch (const Poco::Exception&) {
      return false;  // what failed, the next read or write finds
    }
  }

  void watchReply(std::function<EarlyReply()> watch) override {
    if (watch) answered_ = stopped_ = false;
    watch_ = std::move(watch);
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
    // write would wait out the send time-out again. Nor after an answer that stopped the body.
    if (const Poco::Exception* failed = this->networkException()) failed->rethrow();
    if (stopped_ || !roomForBody()) throw Poco::IOException(kStoppedByReply);
    int n = 0;
    try {
      n = Session::write(buffer, length);
    } catch (const Poco::Exception& e) {
      // A peer that answered and then stopped reading or closed: its answer is the outcome, not the write.
      if (watch_ && !answered_ && !halted() && replyWaiting()) lookAtReply();
      if (answered_) {
        stopped_ = true;
        this->clearException();
        throw Poco::IOException(kStoppedByReply);
      }
      // A plain socket's send that its time-out ended says "would block"; the TLS layer's says time-out.
      const auto* io = dynamic_cast<const Poco::IOException*>(&e);
      if (!io || (e.code() != EAGAIN && e.code() != EWOULDBLOCK)) throw;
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
  static constexpr const char* kStoppedByReply = "The reply came before the whole body was sent";

  bool halted() const { return control_ && control_->halted(); }

  // While the body is watched: waits for room in the socket or for the reply; false when the reply stopped
  // the body. A socket that takes nothing within the send time-out, with no reply, is a time-out.
  bool roomForBody() {
    if (!watch_ || answered_) return true;
    bool room = false;
    try {
      room = awaitRoomToSend(static_cast<int>(this->socket().impl()->sockfd()), timeout_,
                             [this] { return !halted() && replyWaiting() && lookAtReply(); });
    } catch (const Poco::TimeoutException& late) {
      this->setException(late);
      throw;
    }
    return room || !stopped_;
  }

  // Has the watch read the reply that waits; true once a final answer came.
  bool lookAtReply() {
    switch (watch_()) {
      case EarlyReply::None:
        return false;
      case EarlyReply::LetsGoOn:
        answered_ = true;
        return true;
      case EarlyReply::Stops:
        answered_ = stopped_ = true;
        return true;
    }
    return false;
  }

  // Over TLS, what came may be the session's own records and no reply. A read that hardly waits takes
  // them in and puts the reply's bytes among them into the session's buffer, where the reply's reader
  // finds them. POCO's TLS layer waits for a record twice (in the socket's read, then in a poll of the
  // socket's receive time-out, which it reads from the socket): the socket does not block for the first,
  // and has its shortest time-out (a tick of the system's clock) for the second.
  void takeInArrivals(int fd) {
    Poco::Net::StreamSocket& socket = this->socket();
    const Poco::Timespan receiveTimeout = socket.getReceiveTimeout();
    const int flags = ::fcntl(fd, F_GETFL);
    std::unique_ptr<Poco::Exception> failure(this->networkException() ? this->networkException()->clone() : nullptr);
    socket.setReceiveTimeout(Poco::Timespan(0, 1));
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    try {
      this->refill();
    } catch (const Poco::Exception&) {
      // Nothing more came: what the session holds as its failure stays as it was.
    }
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags);
    socket.setReceiveTimeout(receiveTimeout);
    if (failure) {
      this->setException(*failure);
    } else {
      this->clearException();
    }
  }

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
  std::function<EarlyReply()> watch_;  // set while a body goes out
  bool answered_ = false;  // a final answer came while the body went out
  bool stopped_ = false;   // nothing more of the body goes
};

using PlainExchangeSession = ExchangeSession<Poco::Net::HTTPClientSession>;
using TlsExchangeSession = ExchangeSession<platform::DeferredHandshakeSession>;

}  // namespace netkernel
