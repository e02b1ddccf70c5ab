#pragma once

#include "clocksettings.h"
#include "filetime.h"

namespace clockfix {

// Asks a web host for "/" over HTTPS (certificate chain and host name verified as for every client of
// the tree) and reads the time from the Date header of the answer, whatever its status.
class HttpsDateProbe {
 public:
  // timeoutMs bounds each step as a whole, however slowly the host sends: the connect, the TLS handshake,
  // the request's sending and the answer's header.
  explicit HttpsDateProbe(int timeoutMs) : m_timeoutMs(timeoutMs) {}

  // False, with the failure printed, when no valid date came.
  bool probe(const Endpoint& host, FileTime& time);

 private:
  int m_timeoutMs;
};

}  // namespace clockfix
