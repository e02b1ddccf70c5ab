#pragma once

#include <optional>
#include <string>

namespace Poco::Net {
class WebSocket;
}

namespace netkernel {

// One WebSocket message: a whole text or binary message (its fragments joined) or a control frame.
struct ScsInbound {
  enum class Kind { Text, Binary, Ping, Pong, Close, Ended };
  Kind kind = Kind::Ended;
  std::string payload;
};

// Reads frames and joins fragmented messages; control frames may come between the fragments. Throws
// Poco::Exception for a frame that breaks the protocol or a message beyond the size limit.
class ScsFrameReader {
 public:
  static constexpr int kMaxMessageBytes = 16 * 1024 * 1024;

  // Reads one frame: the message it completes, or nothing while a fragmented message goes on. Ended
  // when the peer closed the connection.
  std::optional<ScsInbound> readFrame(Poco::Net::WebSocket& socket);

 private:
  std::string partial_;
  ScsInbound::Kind partialKind_ = ScsInbound::Kind::Text;
  bool inMessage_ = false;
};

}  // namespace netkernel
