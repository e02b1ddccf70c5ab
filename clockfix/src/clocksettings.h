#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Where clockfix asks for the time and what it may do, from the per-user settings file of the key below
// (a plain INI file, group "General"): httpsHosts and timeServers (comma-separated, each "host" or
// "host:port", "[v6 address]:port"), httpsPort (443), timePort (37), timeoutMs and reportOnly (true: print
// the change instead of making it). HTTPS trusts what every client of the tree trusts (platform/tlsclient.h).
namespace clockfix {

constexpr const char* kSettingsKey = "HKEY_CURRENT_USER\\Software\\Lumora\\clockfix";

struct Endpoint {
  std::string host;
  uint16_t port = 0;
};

struct ClockFixSettings {
  std::vector<Endpoint> httpsHosts;
  std::vector<Endpoint> timeServers;  // only the first is asked
  int timeoutMs = 10000;              // for each step of a probe as a whole: connect, handshake, send, receive
  bool reportOnly = false;
};

// The settings from the file; what is missing or malformed keeps its default.
ClockFixSettings loadClockFixSettings();

// Splits a list of "host[:port]" entries; entries without a port get defaultPort, malformed ones are
// left out.
std::vector<Endpoint> parseEndpoints(const std::string& list, uint16_t defaultPort);

}  // namespace clockfix
