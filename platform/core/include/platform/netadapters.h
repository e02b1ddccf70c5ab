#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Network adapters as the system reports them, in the shape of the adapter list the diagnostics
// report: one entry per interface with its kind (IANA interface type numbers), state, hardware
// address and first IPv4 address. Loopback interfaces are never listed.
namespace platform {

enum AdapterType : int {
  kAdapterOther = 1,
  kAdapterEthernet = 6,
  kAdapterTokenRing = 9,
  kAdapterFddi = 15,
  kAdapterPpp = 23,
  kAdapterLoopback = 24,
  kAdapterSlip = 28,
  kAdapterVirtual = 53,
  kAdapterWifi = 71,
  kAdapterTunnel = 131,
};

struct NetworkAdapter {
  int index = 0;                       // interface index
  int comboIndex = 0;                  // position in the list
  std::string name;                    // interface name
  std::string description;             // driver or device description, else the name
  int type = kAdapterOther;            // AdapterType value
  bool operational = false;            // up and carrying traffic
  std::vector<uint8_t> hardwareAddress;  // empty when the interface has none
  std::string ipAddress = "0.0.0.0";   // first IPv4 address
  std::string ipMask = "0.0.0.0";
  std::string gateway = "0.0.0.0";     // default gateway through this interface
  std::string currentAddress;          // the address the interface uses now; empty when it has none
};

// Reads the adapters afresh from the system; 0, or the error number when the interfaces cannot be listed.
int readNetworkAdapters(std::vector<NetworkAdapter>& adapters);
// The same, an empty list on failure.
std::vector<NetworkAdapter> networkAdapters();

// The name of an adapter type: 1 "Other", 6 "Ethernet", 9 "Token Ring", 15 "FDDI", 23 "PPP",
// 24 "Lookback", 28 "Slip", 71 "Wifi", anything else "Unknown type N\n".
std::string adapterTypeName(int type);

// Whether a type name counts as wired: "Ethernet", "PPP" or "FDDI" (case-sensitive).
bool isWiredTypeName(const std::string& name);

// Whether the machine has a network connection: a non-loopback interface that is up and has an
// address. Asked when the long connection has dropped, to tell a lost network from a lost service.
bool networkConnected();
// Replaces the check (tests); an empty function restores the system's.
void setNetworkConnectedCheck(std::function<bool()> check);

// Hardware address bytes as upper-case hexadecimal pairs joined by separator.
std::string formatHardwareAddress(const std::vector<uint8_t>& bytes, const std::string& separator);

}  // namespace platform
