#pragma once

#include <Poco/Net/HTTPClientSession.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cefproxy {

// Kept-alive connections to the servers, per scheme, host and port (and the upstream proxy). A session
// goes back only after a whole reply on a connection the server keeps, and never with bytes of the
// server's read beyond that reply (in the session's buffer or the TLS layer's).
class UpstreamPool {
 public:
  struct Place {
    std::string scheme;  // "http" or "https"
    std::string host;
    unsigned short port = 0;
    std::string tlsName;    // https: the name the server's certificate must carry
    std::string proxyHost;  // empty: direct
    unsigned short proxyPort = 0;
    std::string key() const;
  };

  explicit UpstreamPool(size_t maxIdlePerPlace = 8) : maxIdlePerPlace_(maxIdlePerPlace) {}

  // A kept session to the place, or none. The caller sets its time-outs.
  std::unique_ptr<Poco::Net::HTTPClientSession> Take(const Place& place);
  void Give(const Place& place, std::unique_ptr<Poco::Net::HTTPClientSession> session);
  void Clear();

 private:
  const size_t maxIdlePerPlace_;
  std::mutex mutex_;
  std::map<std::string, std::vector<std::unique_ptr<Poco::Net::HTTPClientSession>>> idle_;
};

}  // namespace cefproxy
