/*
 * Queries a time protocol server over TCP. It resolves the host to an IPv4 address, connects
 * within the timeout and reads four bytes, most significant first. Poco exceptions from the
 * look-up, the connect or the reads, timeouts included, are reported on stderr and give false.
 */
#include "timeprotocol.h"

#include "platform/printabletext.h"

#include <Poco/Exception.h>
#include <Poco/Net/DNS.h>
#include <Poco/Net/HostEntry.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include <iostream>

namespace clockfix {

bool queryTimeServer(const Endpoint& server, int timeoutMs, uint32_t& secondsSince1900) {
  try {
    Poco::Net::IPAddress address;
    // A literal address is used as given but must be IPv4. Any other name goes through DNS, and
    // its first IPv4 address is taken.
    if (!Poco::Net::IPAddress::tryParse(server.host, address)) {
      bool found = false;
      const Poco::Net::HostEntry entry = Poco::Net::DNS::hostByName(server.host);
      for (const auto& candidate : entry.addresses()) {
        if (candidate.family() == Poco::Net::IPAddress::IPv4) {
          address = candidate;
          found = true;
          break;
        }
      }
      if (!found) {
        std::cerr << "clockfix: no IPv4 address for " << server.host << "\n";
        return false;
      }
    } else if (address.family() != Poco::Net::IPAddress::IPv4) {
      std::cerr << "clockfix: time server is no IPv4 address: " << server.host << "\n";
      return false;
    }
    const Poco::Timespan timeout(static_cast<Poco::Timespan::TimeDiff>(timeoutMs) * 1000);
    Poco::Net::StreamSocket socket;
    socket.connect(Poco::Net::SocketAddress(address, server.port), timeout);
    // The receive timeout holds for each read on its own, so a server that sends one byte at a
    // time may take up to four timeouts.
    socket.setReceiveTimeout(timeout);
    unsigned char answer[4] = {};
    int received = 0;
    while (received < 4) {
      int count = socket.receiveBytes(answer + received, 4 - received);
      // A count of 0 means the server closed the connection early; the short answer is reported
      // below.
      if (count <= 0) break;
      received += count;
    }
    socket.close();
    if (received < 4) {
      std::cerr << "clockfix: short answer from time server " << server.host << "\n";
      return false;
    }
    // Bytes 00 00 01 00 give 256.
    secondsSince1900 = (uint32_t(answer[0]) << 24) | (uint32_t(answer[1]) << 16) | (uint32_t(answer[2]) << 8) |
                       uint32_t(answer[3]);
    return true;
  } catch (const Poco::Exception& error) {
    std::cerr << "clockfix: time server " << server.host << ":" << server.port << ": " << platform::printableText(error.displayText()) << "\n";
  }
  return false;
}

}  // namespace clockfix
