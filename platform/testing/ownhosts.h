#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace lumtest {

// A name with two addresses, ::1 and 127.0.0.1, in either order of a hosts file: for clients that must reach
// a server listening on one of them only (inOwnHosts).
inline constexpr const char* kTwoAddressName = "twofold.test";

struct HostsOrder {
  const char* name;
  const char* hosts;
};

inline void PrintTo(const HostsOrder& order, std::ostream* out) { *out << order.name; }

inline constexpr HostsOrder kTwoAddressOrders[] = {
    {"IPv6 first", "::1 twofold.test\n127.0.0.1 twofold.test\n"},
    {"IPv4 first", "127.0.0.1 twofold.test\n::1 twofold.test\n"},
};

// Runs the case that calls it once more, in a child of the test program in which host names resolve as
// hosts (the text of a hosts file: "address name" lines) says. The child has a mount namespace of its own,
// where /etc/hosts is that text, and a network namespace of its own with only loopback up, so that the
// resolver, which leaves out an address family the machine has no address of besides loopback, gives every
// address a name has there (and nothing outside the child listens on its ports); a user namespace too when
// the program does not run as root.
//
// In the test program it returns false once the child has ended, the child's outcome taken as the case's
// (its failures, with its output, or its skip); the case then returns. In the child it returns true and the
// case goes on there. A case whose namespaces cannot be made, or where a name does not resolve to every
// address hosts gives it, or an address is not one of loopback's, skips, saying why.
bool inOwnHosts(const std::string& hosts);

// A port that nothing listens on, at any address (one the system just gave a socket of 127.0.0.1 and took
// back): a connection to it is refused, inside inOwnHosts's network namespace, where nothing else runs.
uint16_t portNothingListensOn();

}  // namespace lumtest
