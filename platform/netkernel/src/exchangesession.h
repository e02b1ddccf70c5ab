#pragma once

#include "taskcontrol.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/SSLException.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timespan.h>

#include <ios>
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

// A client session (plain or TLS) that hands its socket to the task's stop switch as soon as it is
// connected, and takes it back before closing it. A TLS session completes its handshake within the
// connect time-out (the session on its own would wait for a silent peer without end) and then checks
// that the certificate names the host.
template <class Session>
class ExchangeSession : public Session, public ReplySource {
 public:
  template <class... Args>
  ExchangeSession(TaskControl& control, Poco::Timespan connectTimeout, Args&&... args)
      : Session(std::forward<Args>(args)...), control_(control), connectTimeout_(connectTimeout) {}
  ~ExchangeSession() override { control_.detachSocket(); }

  int readSome(char* buffer, std::streamsize length) override { return this->read(buffer, length); }
  int nextByte() override { return this->get(); }
  bool connected() const override { return connected_; }

 protected:
  void connect(const Poco::Net::SocketAddress& address) override {
    if constexpr (std::is_base_of_v<Poco::Net::HTTPSClientSession, Session>) {
      Poco::Net::SecureStreamSocket secure(this->socket());
      secure.setLazyHandshake(true);
      Session::connect(address);
      control_.attachSocket(this->socket().impl()->sockfd());
      const Poco::Timespan receiveTimeout = secure.getReceiveTimeout();
      const Poco::Timespan sendTimeout = secure.getSendTimeout();
      secure.setReceiveTimeout(connectTimeout_);
      secure.setSendTimeout(connectTimeout_);
      if (secure.completeHandshake() != 1) throw Poco::Net::SSLConnectionUnexpectedlyClosedException();
      secure.verifyPeerCertificate();
      secure.setReceiveTimeout(receiveTimeout);
      secure.setSendTimeout(sendTimeout);
    } else {
      Session::connect(address);
      control_.attachSocket(this->socket().impl()->sockfd());
    }
    connected_ = true;
  }

 private:
  TaskControl& control_;
  Poco::Timespan connectTimeout_;
  bool connected_ = false;
};

using PlainExchangeSession = ExchangeSession<Poco::Net::HTTPClientSession>;
using TlsExchangeSession = ExchangeSession<Poco::Net::HTTPSClientSession>;

}  // namespace netkernel
