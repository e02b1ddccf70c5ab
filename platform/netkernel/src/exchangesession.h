#pragma once

#include "taskcontrol.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/SocketAddress.h>

#include <ios>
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
// connected, and takes it back before closing it.
template <class Session>
class ExchangeSession : public Session, public ReplySource {
 public:
  template <class... Args>
  explicit ExchangeSession(TaskControl& control, Args&&... args)
      : Session(std::forward<Args>(args)...), control_(control) {}
  ~ExchangeSession() override { control_.detachSocket(); }

  int readSome(char* buffer, std::streamsize length) override { return this->read(buffer, length); }
  int nextByte() override { return this->get(); }
  bool connected() const override { return connected_; }

 protected:
  void connect(const Poco::Net::SocketAddress& address) override {
    Session::connect(address);
    connected_ = true;
    control_.attachSocket(this->socket().impl()->sockfd());
  }

 private:
  TaskControl& control_;
  bool connected_ = false;
};

using PlainExchangeSession = ExchangeSession<Poco::Net::HTTPClientSession>;
using TlsExchangeSession = ExchangeSession<Poco::Net::HTTPSClientSession>;

}  // namespace netkernel
