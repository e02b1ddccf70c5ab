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

}  // namespace netkernel
