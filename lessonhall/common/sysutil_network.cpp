// The system-utility unit: network adapters, name resolution and the reachability probe.

#include "sysutil.h"

#include "platform/netadapters.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace sysutil {

// ---- Network ----

std::string firstMacAddress() {
  // Uses the first adapter that has any hardware address, formatted with "-"; the result is empty
  // when none has one.
  for (const auto& adapter : platform::networkAdapters()) {
    if (!adapter.hardwareAddress.empty()) return platform::formatHardwareAddress(adapter.hardwareAddress, "-");
  }
  return std::string();
}

// Only operational adapters count. Any type not classed as wired counts as wireless, so both kinds
// up gives "Ethernet&Wifi" and none gives "Other".
std::string networkTypeName() {
  bool wired = false, wireless = false;
  for (const auto& adapter : platform::networkAdapters()) {
    if (!adapter.operational) continue;
    (platform::isWiredTypeName(platform::adapterTypeName(adapter.type)) ? wired : wireless) = true;
  }
  if (wired && wireless) return "Ethernet&Wifi";
  if (wired) return "Ethernet";
  if (wireless) return "Wifi";
  return "Other";
}

// An unknown index reports false, the same as an adapter that is down.
bool isInterfaceOperational(int index) {
  for (const auto& adapter : platform::networkAdapters()) {
    if (adapter.index == index) return adapter.operational;
  }
  return false;
}

// Asks for IPv4 only and returns the first address as dotted text; a failed lookup gives an empty
// string.
std::string resolveHostAddress(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return std::string();
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr, text, sizeof text);
  ::freeaddrinfo(list);
  return text;
}

// Success means one of the hosts resolves. No connection is made, so this tests name resolution
// only.
bool probeInternetReachable() {
  for (const char* host : {"www.debian.org", "www.kernel.org", "www.wikipedia.org", "www.cloudflare.com"}) {
    if (!resolveHostAddress(host).empty()) return true;
  }
  return false;
}

}  // namespace sysutil
