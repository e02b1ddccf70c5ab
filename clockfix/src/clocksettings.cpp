/*
 * Reads clockfix's settings through platform::readRegistryText under kSettingsKey and turns them
 * into ClockFixSettings. A value that cannot be read keeps its built-in default. parseEndpoints
 * splits the host lists, and entries without their own port get the httpsPort or timePort setting.
 * Malformed entries and ports are reported on stderr, and they are either dropped or replaced by
 * the default.
 */
#include "clocksettings.h"

#include "platform/registrykey.h"

#include <Poco/NumberParser.h>
#include <Poco/String.h>

#include <iostream>

namespace clockfix {
namespace {

const char kDefaultHttpsHosts[] = "www.baidu.com,www.qq.com,www.microsoft.com";
const char kDefaultTimeServers[] =
    "time.nist.gov,time-a-g.nist.gov,time-b-g.nist.gov,time-c-g.nist.gov,time-d-g.nist.gov,utcnist.colorado.edu";
constexpr uint16_t kHttpsPort = 443;
constexpr uint16_t kTimePort = 37;

std::string setting(const char* name, const std::string& fallback) {
  std::string value;
  // A value that is read is used even when it is empty; only a failed read gives the fallback.
  return platform::readRegistryText(kSettingsKey, name, value) ? value : fallback;
}

bool parsePort(const std::string& text, uint16_t& port) {
  unsigned value = 0;
  // Accepts only 1 to 65535 after trimming. "0", "70000" and "port" all fail and leave port
  // untouched.
  if (!Poco::NumberParser::tryParseUnsigned(Poco::trim(text), value) || value == 0 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

uint16_t portSetting(const char* name, uint16_t fallback) {
  uint16_t port = fallback;
  const std::string text = setting(name, "");
  // An absent or empty setting keeps the fallback without a message; only text that is no port is
  // reported.
  if (!text.empty() && !parsePort(text, port)) {
    std::cerr << "clockfix: setting " << name << " is no port: " << text << "\n";
    port = fallback;
  }
  return port;
}

bool parseEndpoint(const std::string& entry, uint16_t defaultPort, Endpoint& endpoint) {
  endpoint.port = defaultPort;
  std::string rest;
  if (!entry.empty() && entry.front() == '[') {
    const size_t close = entry.find(']');
    if (close == std::string::npos) return false;
    endpoint.host = entry.substr(1, close - 1);
    rest = entry.substr(close + 1);
    // After the closing bracket, only nothing or ":port" may follow. "[::1]:2" gives ::1 with port
    // 2, "[::1]" keeps defaultPort, and "[::1]x" fails.
    if (!rest.empty() && (rest.front() != ':' || !parsePort(rest.substr(1), endpoint.port))) return false;
  } else {
    const size_t colon = entry.find(':');
    // Two or more colons without brackets are read as an address, not host:port, so "::1" keeps
    // defaultPort. Such a host can take its own port only in the bracketed form.
    if (colon != std::string::npos && entry.find(':', colon + 1) != std::string::npos) {
      endpoint.host = entry;  // a bare IPv6 address
    } else if (colon != std::string::npos) {
      endpoint.host = entry.substr(0, colon);
      if (!parsePort(entry.substr(colon + 1), endpoint.port)) return false;
    } else {
      endpoint.host = entry;
    }
  }
  // An empty host, as from "" or "[]", makes the entry malformed.
  return !endpoint.host.empty();
}

}  // namespace

std::vector<Endpoint> parseEndpoints(const std::string& list, uint16_t defaultPort) {
  std::vector<Endpoint> endpoints;
  size_t start = 0;
  // The loop runs while start <= size, so the text after the last comma is still looked at, and so
  // is an empty list. Empty entries such as those from ",," are skipped without a message.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    const std::string entry = Poco::trim(list.substr(start, comma - start));
    Endpoint endpoint;
    if (parseEndpoint(entry, defaultPort, endpoint)) {
      endpoints.push_back(endpoint);
    } else if (!entry.empty()) {
      std::cerr << "clockfix: host entry left out: " << entry << "\n";
    }
    start = comma + 1;
  }
  return endpoints;
}

ClockFixSettings loadClockFixSettings() {
  ClockFixSettings settings;
  settings.httpsHosts = parseEndpoints(setting("httpsHosts", kDefaultHttpsHosts), portSetting("httpsPort", kHttpsPort));
  settings.timeServers = parseEndpoints(setting("timeServers", kDefaultTimeServers), portSetting("timePort", kTimePort));
  int timeoutMs = 0;
  // Only a positive integer replaces the default.
  if (Poco::NumberParser::tryParse(Poco::trim(setting("timeoutMs", "")), timeoutMs) && timeoutMs > 0) {
    settings.timeoutMs = timeoutMs;
  }
  const std::string reportOnly = Poco::toLower(Poco::trim(setting("reportOnly", "")));
  // Compared after trimming and lower-casing, so "Yes" or " TRUE " count; any other text means
  // false.
  settings.reportOnly = reportOnly == "true" || reportOnly == "1" || reportOnly == "yes";
  return settings;
}

}  // namespace clockfix
