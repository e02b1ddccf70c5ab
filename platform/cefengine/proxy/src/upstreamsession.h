#pragma once

#include "platform/socketstopswitch.h"
#include "platform/tlsclient.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include <memory>
#include <string>
#include <utility>

// The sessions of the proxy's exchanges to the servers and to the upstream proxy, kept between exchanges
// by the pool, whose connections the stop switch of the exchange that uses them watches.
namespace cefproxy {

// The switch a session's connections go to from the moment each has its socket, before it connects: that
// of the exchange that uses the session now. A kept session connects again by itself inside a later
// exchange's request, so each exchange names its own when it takes the session.
class UpstreamConnectionWatch {
 public:
  void WatchConnectionsWith(std::shared_ptr<platform::SocketStopSwitch> stopSwitch) {
    stopSwitch_ = std::move(stopSwitch);
  }

 protected:
  platform::ConnectionWatch Watch() const {
    return [stopSwitch = stopSwitch_](const Poco::Net::StreamSocket& connection) {
      if (stopSwitch) platform::watchConnection(*stopSwitch, connection);
    };
  }

 private:
  std::shared_ptr<platform::SocketStopSwitch> stopSwitch_;
};

// A plain HTTP session to a server, or to the upstream proxy with the whole URL, whose connect the proxy's
// stop ends at once (POCO's own makes its socket inside the connect, where no switch reaches it), each
// address of the name tried in turn.
class PlainUpstreamSession : public Poco::Net::HTTPClientSession, public UpstreamConnectionWatch {
 public:
  PlainUpstreamSession(const std::string& host, Poco::UInt16 port) : Poco::Net::HTTPClientSession(host, port) {}

 protected:
  void connect(const Poco::Net::SocketAddress& address) override {
    platform::connectWatched(socket(), address, platform::connectionHost(*this), Watch(),
                             [&] { Poco::Net::HTTPClientSession::connect(address); });
  }
};

}  // namespace cefproxy
