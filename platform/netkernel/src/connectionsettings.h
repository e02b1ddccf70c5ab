#pragma once

#include <Poco/Net/Context.h>
#include <Poco/Timespan.h>

#include <memory>
#include <mutex>
#include <string>

namespace netkernel {

class ConnectionPool;

// What the core calls itself in its requests.
inline constexpr const char* kUserAgent = "LessonClient-netkernel/1.0";

inline Poco::Timespan milliseconds(int ms) {
  return Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(ms) * 1000);
}

// The TLS client context of the core, made on first use from the tree's client TLS settings
// (platform::clientTlsContext: the system's authorities plus the extra CA file the environment names,
// chains and host names verified), then kept until the core is started again.
class TlsClientContext {
 public:
  // The context; throws a TaskFailure (TLS) when none can be made.
  Poco::Net::Context::Ptr get();

 private:
  std::mutex mutex_;
  Poco::Net::Context::Ptr context_;
};

// What a task takes from the core's settings when it is queued.
struct ConnectionSettings {
  std::shared_ptr<TlsClientContext> tls;
  std::shared_ptr<ConnectionPool> pool;  // the kept-alive connections of the core's current start
  std::string proxyHost;
  int proxyPort = 0;
  int maxConnectTimeoutMs = 0;  // 0: no limit
  int maxReceiveTimeoutMs = 0;
  int maxRequestTimeMs = 30000;  // whole time of a GET or POST, from its start on a worker to its reply
};

}  // namespace netkernel
