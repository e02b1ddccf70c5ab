// clockfix: checks the system clock against HTTPS dates or a time server and sets it when it is off by
// more than two hours.
#include "clockcheck.h"
#include "clocksettings.h"
#include "httpsdateprobe.h"
#include "systemclock.h"
#include "timeprotocol.h"

#include <Poco/Net/SSLManager.h>

#include <csignal>
#include <cstdio>

int main() {
  // A host that resets the connection while we write must fail that source, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  Poco::Net::initializeSSL();
  const clockfix::ClockFixSettings settings = clockfix::loadClockFixSettings();
  clockfix::HttpsDateProbe probe(settings.timeoutMs);

  clockfix::ClockCheckParts parts;
  for (const auto& host : settings.httpsHosts) {
    parts.httpsSources.push_back([&probe, host](clockfix::FileTime& time) { return probe.probe(host, time); });
  }
  if (!settings.timeServers.empty()) {
    const clockfix::Endpoint server = settings.timeServers.front();
    parts.timeServer = [&settings, server](clockfix::FileTime& time) {
      uint32_t seconds = 0;
      if (!clockfix::queryTimeServer(server, settings.timeoutMs, seconds)) return false;
      time = clockfix::fileTimeFromTimeProtocol(seconds);
      return true;
    };
  }
  parts.now = clockfix::currentSystemTime;
  parts.setClock = [&settings](clockfix::FileTime time) { return clockfix::setSystemClock(time, settings.reportOnly); };

  const int result = clockfix::runClockCheck(parts);
  std::fflush(stdout);
  Poco::Net::uninitializeSSL();
  return result;
}
