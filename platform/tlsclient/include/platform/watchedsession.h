#pragma once

#include "platform/socketstopswitch.h"
#include "platform/stepdeadline.h"
#include "platform/tlsclient.h"

#include <Poco/Net/SocketAddress.h>
#include <Poco/Timespan.h>

#include <optional>
#include <type_traits>
#include <utility>

namespace platform {

// A client session (ClientHttpSession, or ClientHttpsSession) whose connection is watched, also when the
// session connects again by itself: a stop switch given to it watches the connection from before it
// connects (connectWatched: another thread's stop ends whatever the session waits for, a connect the peer
// never answers, each address of a name tried in turn, and a TLS handshake included), and a whole time,
// when above zero, bounds everything the session does on that connection, from the moment it stands, as
// one step (StepDeadline: a peer that sends a byte now and then, or takes one now and then, cannot hold it
// longer). A session whose own connect does the TLS handshake (ClientHttpsSession) has its whole time from
// after the handshake, which it bounds itself.
//
// Hidden, as the rest of this library is: a program and a library loaded into it each make this template
// for themselves, and each must keep its own to itself. Shared, the library's sessions ran the program's
// connect, which armed the program's deadline watch, and their own end of the deadline, which took the
// entry out of the library's watch (a crash of the log shipper's tests with gcc).
template <class Session>
class __attribute__((visibility("hidden"))) WatchedSession final : public Session {
  static_assert(std::is_base_of_v<ClientHttpSession, Session> || std::is_base_of_v<ClientHttpsSession, Session>,
                "a session whose connect tells a watch of each socket");

 public:
  template <class... Args>
  WatchedSession(Poco::Timespan wholeTime, SocketStopSwitch* stopSwitch, Args&&... args)
      : Session(std::forward<Args>(args)...), wholeTime_(wholeTime), stopSwitch_(stopSwitch) {
    if (stopSwitch_) {
      this->watchConnectionsWith(
          [stopSwitch](const Poco::Net::StreamSocket& socket) { watchConnection(*stopSwitch, socket); });
    }
  }

  // Ends the bound of the whole time; true when it ran out first (the connection was shut down then). Asked
  // after every step that may have ended so: POCO takes a head the connection's end cuts for a whole one.
  bool endWholeTime() {
    const bool ranOut = deadline_ && deadline_->expired();
    deadline_.reset();
    return ranOut;
  }

 protected:
  void connect(const Poco::Net::SocketAddress& address) override {
    deadline_.reset();
    Session::connect(address);
    // A secure session through a proxy connects a socket of its own: the switch watches the one that stands.
    if (stopSwitch_) watchConnection(*stopSwitch_, this->socket());
    if (wholeTime_.totalMicroseconds() > 0) deadline_.emplace(this->socket(), wholeTime_);
  }

 private:
  const Poco::Timespan wholeTime_;
  SocketStopSwitch* const stopSwitch_;
  std::optional<StepDeadline> deadline_;  // a member of this class: it ends before the session closes its socket
};

}  // namespace platform
