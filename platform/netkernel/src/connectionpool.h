#pragma once

#include "exchangesession.h"

#include <Poco/Net/Session.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace netkernel {

// The connections that wait for their next request, per place (scheme, host, port and proxy), and the
// TLS session last agreed with each place, which a new connection there offers for resumption.
//
// A connection comes back only after a whole reply on a connection the server keeps open; the pool keeps
// at most maxIdlePerPlace of them per place (the open ones per place are those plus the ones tasks use,
// which the worker threads bound) and closes each after idleTimeout without use. A connection is checked
// when it is taken: one the server closed meanwhile, or that got stray bytes, is dropped.
class ConnectionPool {
 public:
  struct Limits {
    std::chrono::milliseconds idleTimeout{4000};
    size_t maxIdlePerPlace = 8;
  };

  explicit ConnectionPool(Limits limits);
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // A usable connection to the place, the one used last first; null when there is none.
  std::unique_ptr<Connection> take(const std::string& place);
  // Keeps the connection for the place's next request (it must be unbound); closes it when the pool is
  // closed or the place has enough.
  void giveBack(const std::string& place, std::unique_ptr<Connection> connection);

  Poco::Net::Session::Ptr tlsSession(const std::string& place);
  void rememberTlsSession(const std::string& place, Poco::Net::Session::Ptr session);

  // Closes every waiting connection and stops the idle watch; later returns are closed at once.
  void close();

  size_t idleCount() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Idle {
    std::unique_ptr<Connection> connection;
    Clock::time_point since;
  };

  // The idle watch: closes connections whose time-out passed, until the pool closes.
  void watch();

  const Limits limits_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::string, std::deque<Idle>> idle_;  // per place, the most recently used last
  std::map<std::string, Poco::Net::Session::Ptr> tls_;
  bool closed_ = false;
  Clock::time_point wakeAt_ = Clock::time_point::min();  // when the sleeping watch wakes by itself; min: awake
  std::thread watcher_;
};

}  // namespace netkernel
