/*
 * Poco's WebSocket constructor performs the server side of the handshake and throws when the
 * request is not a valid upgrade. On that throw the code sends the 400 reply itself and returns
 * null. On success it sets both timeouts on the socket.
 */
#include "websocketend.h"

#include <Poco/Exception.h>

namespace devservice {

std::unique_ptr<Poco::Net::WebSocket> acceptWebSocket(Poco::Net::HTTPServerRequest& request,
                                                      Poco::Net::HTTPServerResponse& response,
                                                      const Poco::Timespan& frameTimeout) {
  std::unique_ptr<Poco::Net::WebSocket> socket;
  try {
    socket = std::make_unique<Poco::Net::WebSocket>(request, response);
  } catch (const Poco::Exception&) {
    // Sending can fail too, for example once the peer is gone, so any error here is swallowed and
    // the caller still gets only null.
    try {
      response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_BAD_REQUEST);
      response.setContentLength(0);
      response.send();
    } catch (...) {
    }
    return nullptr;
  }
  socket->setReceiveTimeout(frameTimeout);
  socket->setSendTimeout(frameTimeout);
  return socket;
}

}  // namespace devservice
