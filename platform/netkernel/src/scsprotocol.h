#pragma once

#include <cstdint>
#include <string>

// The long connection's texts: the configuration a sign service hands out, the client's frames and the
// server's. Reading never throws: what cannot be used is reported with the reason.
namespace netkernel {

// The protocol generation the client announces in its hello.
inline constexpr int kScsLcsVersion = 5;

struct ScsEndpoint {
  std::string host;
  int port = 0;
  std::string path = "/";
  bool ssl = false;
  std::string token;
};

// True with the endpoint filled in when config is a JSON object naming a host (a text), a port (1 to
// 65535, a number or a numeric text), optionally a path (a text without blanks or control characters;
// "/" when empty or absent, a missing leading "/" added), "ssl" (true/false or 1/0; false when absent)
// and a "token" text. Otherwise false with why.
bool readScsEndpoint(const std::string& config, ScsEndpoint& endpoint, std::string& why);

std::string scsHelloFrame(const std::string& product, const std::string& token);
std::string scsPingFrame(uint64_t seq);
std::string scsMessageFrame(uint64_t seq, const std::string& data);

struct ScsServerFrame {
  enum class Type { Welcome, Push, Pong, Kick, Other, Malformed };
  Type type = Type::Malformed;
  std::string typeName;  // the frame's "type" as sent
  std::string data;      // Push: the "data" array as compact JSON text
  uint64_t seq = 0;      // Pong: its "seq" (0 when missing or not a whole number)
  int code = 0;          // Kick: its "code" (0 when missing)
  std::string message;   // Kick: its "msg" ("" when missing)
  std::string why;       // Malformed: what is wrong
};

// A server frame: an object with a "type" text; a push needs a "data" array. Anything else is
// Malformed; an unknown type is Other.
ScsServerFrame readScsServerFrame(const std::string& text);

// The status code of the Close a client sends when it ends the connection itself.
inline constexpr int kScsNormalClose = 1000;
// The code that answers a Close the client cannot take as sent.
inline constexpr int kScsProtocolErrorClose = 1002;

// A WebSocket Close as a peer sent it: whether it names a status code, the code and its reason as sent.
// Malformed: a payload of one byte, which holds no code.
struct ScsClose {
  bool hasCode = false;
  int code = 0;
  std::string reason;
  bool malformed = false;
};
ScsClose readScsClose(const std::string& payload);

// The code a client answers a server's Close with: the server's own when a peer may send it (1000 to 1003,
// 1007 to 1014, 3000 to 4999), none (0) when the server named none, else kScsProtocolErrorClose. The codes
// that only stand for what an end saw itself (1005, 1006, 1015) never go out.
int scsCloseAnswer(const ScsClose& close);

// The payload of a Close the client sends: the code in two bytes, network order; empty for 0.
std::string scsClosePayload(int code);

}  // namespace netkernel
