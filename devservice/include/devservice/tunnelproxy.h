#pragma once

#include "devservice/connectionthreads.h"

#include <Poco/Net/StreamSocket.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// An HTTP proxy that opens tunnels (CONNECT) and nothing else, on 127.0.0.1 (or another address of
// loopback's) at a free port, for clients
// configured with a proxy. Each tunnel goes to 127.0.0.1 at the port its request names, whatever the host:
// a client asking for a name no resolver knows (and that a test certificate names) reaches a server of the
// test's own. Another method gets 405, a port that takes no connection 502. The proxy ends every tunnel with
// itself.
namespace devservice {

class TunnelProxy {
 public:
  explicit TunnelProxy(const std::string& address = "127.0.0.1");
  ~TunnelProxy();
  TunnelProxy(const TunnelProxy&) = delete;
  TunnelProxy& operator=(const TunnelProxy&) = delete;

  uint16_t port() const { return threads_.port(); }
  // The authorities ("host:port") of the tunnels asked for so far, in arrival order.
  std::vector<std::string> requested() const;

 private:
  void tunnel(Poco::Net::StreamSocket client);

  mutable std::mutex mutex_;
  std::vector<std::string> requested_;
  ConnectionThreads threads_;  // stopped first: its threads use the members above
};

}  // namespace devservice
