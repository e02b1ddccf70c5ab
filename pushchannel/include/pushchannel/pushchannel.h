#pragma once

#include "netkernel/scsconnection.h"
#include "pushchannel/export.h"

#include <cstdint>
#include <string>

// The long-connection library: one long connection per product. ScsConnect asks the sign service for the
// connection's configuration (a POST through the network core), and a successful sign opens the
// network core's XScsConnection with it; from then on the connection's own events reach the caller's
// IXScsEvent on the core's threads.
//
// The library's manager is made by the first call of any export, on the calling thread, which must run a
// Qt event loop: sign results are handed to that thread, where the connection is made and started and a
// failed sign is reported. Every export is to be called on that thread. None throws.
extern "C" {

// Starts the sign request for product: true when started, false when the product already has a
// connection (signing, connected or failed: ScsDisconnect it first) or events is null. The request
// is a POST of {"extra","lcsversion":5,"product","protoVersion"} (compact, members in name order) with
// the cookie "lumuss" to signUrl (empty: the built-in sign URL). events gets one onScsLogging line now;
// a failed sign (transport failure, a reply that is not a JSON object, without an integer "errNo", with
// a non-zero "errNo", or without a "data" object) gets onScsError(6, "[PushChannel] Get sign failed!").
PUSHCHANNEL_API bool ScsConnect(const std::string& product, const std::string& extra, const std::string& cookie,
                                int protocolVersion, IXScsEvent* events, uint64_t reserved, const std::string& signUrl);

// Closes and forgets the product's connection: true when it had one. No callback of that connection
// comes after this returns. A sign result still on its way finds no product and is dropped; should the
// product be connected again meanwhile, the first successful sign to arrive opens its connection.
PUSHCHANNEL_API bool ScsDisconnect(const std::string& product);

// Sends a message over the product's connection: its sequence number, or 0 when the product has no
// established connection.
PUSHCHANNEL_API unsigned long ScsSendMessage(const std::string& product, const std::string& message);

}  // extern "C"
