/*
 * Turns each frame the socket delivers into either a whole message or nothing. Control frames pass
 * straight through, and a text or binary frame with FIN set returns at once; one without FIN
 * starts a partial message that continuation frames extend until the final one. The partial text,
 * its kind and the in-message flag persist between calls, so one reader must serve one socket for
 * its whole conversation.
 */
#include "scsframereader.h"

#include <Poco/Buffer.h>
#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/WebSocket.h>

namespace netkernel {

using Poco::Net::WebSocket;

std::optional<ScsInbound> ScsFrameReader::readFrame(WebSocket& socket) {
  Poco::Buffer<char> buffer(0);
  int flags = 0;
  const int received = socket.receiveFrame(buffer, flags);
  // No bytes with no flags at all is the peer's end of the connection; an empty frame still
  // carries its opcode in flags and goes on.
  if (received <= 0 && flags == 0) return ScsInbound{ScsInbound::Kind::Ended, {}};
  std::string payload(buffer.begin(), buffer.size());
  const bool final = (flags & WebSocket::FRAME_FLAG_FIN) != 0;
  switch (flags & WebSocket::FRAME_OP_BITMASK) {
    case WebSocket::FRAME_OP_PING:
      return ScsInbound{ScsInbound::Kind::Ping, std::move(payload)};
    case WebSocket::FRAME_OP_PONG:
      return ScsInbound{ScsInbound::Kind::Pong, std::move(payload)};
    case WebSocket::FRAME_OP_CLOSE:
      return ScsInbound{ScsInbound::Kind::Close, std::move(payload)};
    case WebSocket::FRAME_OP_TEXT:
    case WebSocket::FRAME_OP_BINARY: {
      // Only data frames are checked here, so a ping, pong or close between fragments leaves the
      // partial message as it is.
      if (inMessage_) {
        throw Poco::ProtocolException("A message began inside another");
      }
      const auto kind = (flags & WebSocket::FRAME_OP_BITMASK) == WebSocket::FRAME_OP_TEXT ? ScsInbound::Kind::Text
                                                                                          : ScsInbound::Kind::Binary;
      if (final) return ScsInbound{kind, std::move(payload)};
      inMessage_ = true;
      partialKind_ = kind;
      partial_ = std::move(payload);
      return std::nullopt;
    }
    case WebSocket::FRAME_OP_CONT: {
      if (!inMessage_) {
        throw Poco::ProtocolException("A continuation without a message");
      }
      // Checked before appending, so the joined message never exceeds kMaxMessageBytes; the check
      // covers continuations only.
      if (partial_.size() + payload.size() > static_cast<size_t>(kMaxMessageBytes)) {
        throw Poco::Net::WebSocketException("Message too big", WebSocket::WS_ERR_PAYLOAD_TOO_BIG);
      }
      partial_ += payload;
      if (!final) return std::nullopt;
      inMessage_ = false;
      ScsInbound message{partialKind_, std::move(partial_)};
      // The moved-from text is cleared so that the next fragmented message starts empty.
      partial_.clear();
      return message;
    }
    default:
      throw Poco::ProtocolException("A frame of an unknown kind");
  }
}

}  // namespace netkernel
