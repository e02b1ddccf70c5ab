#pragma once

#include "clocksettings.h"

#include <cstdint>

namespace clockfix {

// The time protocol over TCP: connect to the server's first IPv4 address, read its four-byte big-endian
// count of seconds since 1900. False on a failed look-up, connection, a short answer or no answer within
// timeoutMs.
bool queryTimeServer(const Endpoint& server, int timeoutMs, uint32_t& secondsSince1900);

}  // namespace clockfix
