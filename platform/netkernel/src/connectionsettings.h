#pragma once

#include <Poco/Net/Context.h>

#include <memory>
#include <mutex>
#include <string>

namespace netkernel {

// The TLS client context of the core: the system's authorities plus an optional CA file, certificates
// and host names verified. Made on first use; a CA file that cannot be loaded fails every HTTPS task
// with the reason instead of the whole core.
class TlsClientContext {
 public:
  explicit TlsClientContext(std::string caFile) : caFile_(std::move(caFile)) {}
  // The context; throws a TaskFailure (TLS) when it cannot be made.
  Poco::Net::Context::Ptr get();

 private:
  std::mutex mutex_;
  std::string caFile_;
  Poco::Net::Context::Ptr context_;
  std::string error_;
};

// What a task takes from the core's settings when it is queued.
struct ConnectionSettings {
  std::shared_ptr<TlsClientContext> tls;
  std::string proxyHost;
  int proxyPort = 0;
  int maxConnectTimeoutMs = 0;  // 0: no limit
  int maxReceiveTimeoutMs = 0;
};

}  // namespace netkernel
