/*
 * Lists the machine's non-loopback network interfaces from the kernel's interface index, the
 * /sys/class/net folders, /proc/net/route and getifaddrs. readNetworkAdapters reads the gateway
 * map and the first-IPv4 map once, then builds each adapter from its sysfs folder and joins both
 * maps to it by name. networkConnected works from that list unless a check set through
 * setNetworkConnectedCheck replaces it.
 */
#include "platform/netadapters.h"

#include "platform/paths.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <ifaddrs.h>
#include <map>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// ARPHRD_* values of the kernel's interface types.
constexpr int kArpEther = 1;
constexpr int kArpPpp = 512;
constexpr int kArpLoopback = 772;
constexpr int kArpSlip = 256;
constexpr int kArpFddi = 774;
constexpr int kArpIeee802Tr = 800;
constexpr int kArpIeee80211 = 801;
constexpr int kArpNone = 65534;

// A missing file gives an empty string, and only the first line is kept.
std::string readLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

int adapterTypeOf(const std::string& sysFolder, int arpType) {
  // This is checked before the ARP type, so an interface that reports the Ethernet type but has
  // either entry is typed as Wi-Fi.
  if (exists(joinPath(sysFolder, "wireless")) || exists(joinPath(sysFolder, "phy80211"))) return kAdapterWifi;
  switch (arpType) {
    case kArpEther: return kAdapterEthernet;
    case kArpPpp: return kAdapterPpp;
    case kArpSlip: return kAdapterSlip;
    case kArpFddi: return kAdapterFddi;
    case kArpIeee802Tr: return kAdapterTokenRing;
    case kArpIeee80211: return kAdapterWifi;
    case kArpLoopback: return kAdapterLoopback;
    case kArpNone: return kAdapterTunnel;
    default: return kAdapterOther;
  }
}

// For example, "0a:1B:ff" gives {0x0A, 0x1B, 0xFF}. An empty part, as in "0a::ff", or an all-zero
// address gives an empty vector, which means no address. A non-hex part makes std::stoul throw,
// and the caller catches it.
std::vector<uint8_t> parseHardwareAddress(const std::string& text) {
  std::vector<uint8_t> bytes;
  std::istringstream in(text);
  std::string part;
  while (std::getline(in, part, ':')) {
    if (part.empty()) return {};
    bytes.push_back(static_cast<uint8_t>(std::stoul(part, nullptr, 16)));
  }
  bool allZero = true;
  for (auto b : bytes) allZero = allZero && b == 0;
  return allZero ? std::vector<uint8_t>() : bytes;
}

std::string ipv4Text(uint32_t networkOrder) {
  char buffer[INET_ADDRSTRLEN] = {};
  in_addr address{};
  address.s_addr = networkOrder;
  ::inet_ntop(AF_INET, &address, buffer, sizeof buffer);
  return buffer;
}

// Default gateways per interface from the kernel's routing table.
std::map<std::string, std::string> defaultGateways() {
  std::map<std::string, std::string> gateways;
  std::ifstream in("/proc/net/route");
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway;
    if (!(fields >> name >> destination >> gateway)) continue;
    // Only default routes count, which are the rows with an all-zero destination, and the first
    // one listed for each interface wins.
    if (destination != "00000000" || gateways.count(name)) continue;
    gateways[name] = ipv4Text(static_cast<uint32_t>(std::stoul(gateway, nullptr, 16)));
  }
  return gateways;
}

struct Ipv4 {
  std::string address;
  std::string mask;
};

std::map<std::string, Ipv4> firstIpv4Addresses() {
  std::map<std::string, Ipv4> addresses;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return addresses;
  for (ifaddrs* item = list; item; item = item->ifa_next) {
    if (!item->ifa_addr || item->ifa_addr->sa_family != AF_INET || addresses.count(item->ifa_name)) continue;
    auto* address = reinterpret_cast<sockaddr_in*>(item->ifa_addr);
    auto* mask = reinterpret_cast<sockaddr_in*>(item->ifa_netmask);
    addresses[item->ifa_name] = {ipv4Text(address->sin_addr.s_addr), mask ? ipv4Text(mask->sin_addr.s_addr) : "0.0.0.0"};
  }
  ::freeifaddrs(list);
  return addresses;
}

bool isOperational(const std::string& sysFolder) {
  std::string state = readLine(joinPath(sysFolder, "operstate"));
  if (state == "up") return true;
  // Any other state is not operational, and so is an empty line from a missing file.
  if (state != "unknown") return false;
  // Tunnels and some virtual interfaces report no state: up and running flags decide.
  unsigned long flags = 0;
  try {
    // Base 16 lets std::stoul accept the 0x prefix. For example, 0x1043 holds IFF_UP (0x1) and
    // IFF_RUNNING (0x40), so it counts as operational, while 0x1003 lacks IFF_RUNNING and does
    // not.
    flags = std::stoul(readLine(joinPath(sysFolder, "flags")), nullptr, 16);
  } catch (...) {
    return false;
  }
  return (flags & IFF_UP) && (flags & IFF_RUNNING);
}

// The adapter is described by the last component of its device/driver link, or by its name if
// there is no link. readlink does not terminate the text, so length bounds it.
std::string describe(const std::string& sysFolder, const std::string& name) {
  std::string driverLink = joinPath(sysFolder, "device/driver");
  char buffer[4096];
  ssize_t length = ::readlink(driverLink.c_str(), buffer, sizeof buffer - 1);
  if (length > 0) {
    std::string target(buffer, static_cast<size_t>(length));
    auto slash = target.rfind('/');
    return slash == std::string::npos ? target : target.substr(slash + 1);
  }
  return name;
}

}  // namespace

namespace {
std::mutex& checkMutex() {
  static std::mutex mutex;
  return mutex;
}
std::function<bool()>& replacedCheck() {
  static std::function<bool()> check;
  return check;
}
}  // namespace

bool networkConnected() {
  std::function<bool()> check;
  {
    // The check is called after the lock is released, so the check may itself call
    // setNetworkConnectedCheck without deadlocking on the mutex.
    std::lock_guard<std::mutex> lock(checkMutex());
    check = replacedCheck();
  }
  if (check) return check();
  for (const NetworkAdapter& adapter : networkAdapters()) {
    if (adapter.operational && !adapter.currentAddress.empty() && adapter.currentAddress != "0.0.0.0") return true;
  }
  return false;
}

// An empty function restores the adapter-based test.
void setNetworkConnectedCheck(std::function<bool()> check) {
  std::lock_guard<std::mutex> lock(checkMutex());
  replacedCheck() = std::move(check);
}

std::vector<NetworkAdapter> networkAdapters() {
  std::vector<NetworkAdapter> adapters;
  // Any failure gives an empty list, never a partial one.
  if (readNetworkAdapters(adapters) != 0) adapters.clear();
  return adapters;
}

int readNetworkAdapters(std::vector<NetworkAdapter>& adapters) {
  adapters.clear();
  // errno is cleared so that a stale value is never returned. If if_nameindex fails without
  // setting errno, EIO is returned.
  errno = 0;
  struct if_nameindex* names = ::if_nameindex();
  if (!names) return errno ? errno : EIO;
  auto gateways = defaultGateways();
  auto addresses = firstIpv4Addresses();
  for (struct if_nameindex* item = names; item->if_index != 0 && item->if_name; ++item) {
    std::string name = item->if_name;
    std::string folder = "/sys/class/net/" + name;
    // A missing or non-numeric type file leaves the Ethernet ARP type in place.
    int arpType = kArpEther;
    try {
      arpType = std::stoi(readLine(joinPath(folder, "type")));
    } catch (...) {
    }
    int type = adapterTypeOf(folder, arpType);
    if (type == kAdapterLoopback) continue;
    NetworkAdapter adapter;
    adapter.index = static_cast<int>(item->if_index);
    // comboIndex is the position in the returned vector, which skips loopback, while index is the
    // kernel's interface index.
    adapter.comboIndex = static_cast<int>(adapters.size());
    adapter.name = name;
    adapter.description = describe(folder, name);
    adapter.type = type;
    adapter.operational = isOperational(folder);
    try {
      adapter.hardwareAddress = parseHardwareAddress(readLine(joinPath(folder, "address")));
    } catch (...) {
      adapter.hardwareAddress.clear();
    }
    auto address = addresses.find(name);
    if (address != addresses.end()) {
      adapter.ipAddress = address->second.address;
      adapter.ipMask = address->second.mask;
      adapter.currentAddress = address->second.address;
    }
    auto gateway = gateways.find(name);
    if (gateway != gateways.end()) adapter.gateway = gateway->second;
    adapters.push_back(adapter);
  }
  ::if_freenameindex(names);
  return 0;
}

std::string adapterTypeName(int type) {
  switch (type) {
    case 1: return "Other";
    case 6: return "Ethernet";
    case 9: return "Token Ring";
    case 15: return "FDDI";
    case 23: return "PPP";
    case 24: return "Lookback";
    case 28: return "Slip";
    case 71: return "Wifi";
    default: return "Unknown type " + std::to_string(type) + "\n";
  }
}

// This matches names that come from adapterTypeName. Token Ring, Slip and Wifi do not count as
// wired.
bool isWiredTypeName(const std::string& name) {
  return name == "Ethernet" || name == "PPP" || name == "FDDI";
}

// For example, {0x0A, 0x1B} with ":" gives "0A:1B". pair holds two uppercase hex digits and the
// terminator.
std::string formatHardwareAddress(const std::vector<uint8_t>& bytes, const std::string& separator) {
  std::string text;
  char pair[3];
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) text += separator;
    std::snprintf(pair, sizeof pair, "%.2X", bytes[i]);
    text += pair;
  }
  return text;
}

}  // namespace platform
