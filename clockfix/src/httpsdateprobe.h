#pragma once

#include "clocksettings.h"
#include "filetime.h"

#include <Poco/Net/Context.h>

#include <string>

namespace clockfix {

// Asks a web host for "/" over HTTPS (certificate and host name verified) and reads the time from the
// Date header of the answer, whatever its status.
class HttpsDateProbe {
 public:
  // caFile: further trusted authorities beside the system's; timeoutMs bounds each step.
  HttpsDateProbe(const std::string& caFile, int timeoutMs);

  // False, with the failure printed, when no valid date came.
  bool probe(const Endpoint& host, FileTime& time);

 private:
  Poco::Net::Context::Ptr context();

  std::string m_caFile;
  int m_timeoutMs;
  Poco::Net::Context::Ptr m_context;
  bool m_contextFailed = false;
};

}  // namespace clockfix
