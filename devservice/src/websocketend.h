#pragma once

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/Timespan.h>

#include <memory>

namespace devservice {

// Takes the WebSocket upgrade of a request, or answers 400 and gives null when it is none. Every frame
// then waits at most frameTimeout to be read or written.
std::unique_ptr<Poco::Net::WebSocket> acceptWebSocket(Poco::Net::HTTPServerRequest& request,
                                                      Poco::Net::HTTPServerResponse& response,
                                                      const Poco::Timespan& frameTimeout);

}  // namespace devservice
