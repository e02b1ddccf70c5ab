// The long connection's texts from outside under libFuzzer: the server's frames (and their mending for
// POCO's reader) and the configuration the sign service hands out. Reading never throws, and what it
// gives back keeps to what it promises.
#include "scsprotocol.h"

#include "mendedkeyscheck.h"
#include "platform/strictjsonmend.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

namespace {

// What POCO's reader makes of a text, written compactly; nothing when it refuses the text.
std::optional<std::string> readByPoco(const std::string& text) {
  try {
    std::ostringstream out;
    Poco::JSON::Stringifier::stringify(Poco::JSON::Parser().parse(text), out);
    return out.str();
  } catch (const Poco::Exception&) {
    return std::nullopt;
  }
}

// The mending for POCO's reader that the frames go through: it drops one leading byte-order mark and
// rewrites escapes in place, so only the mark changes the length; what it gives back needs no more
// mending but for a second mark; a text POCO reads already (it reads the first value and no further)
// reads the same mended. Whether it makes two keys of one object one is told as POCO's reader tells it;
// answers whether it did.
bool checkMending(const std::string& text) {
  const std::optional<std::string> mended = platform::mendedForStrictJson(text);
  if (!mended) return false;
  const bool mark = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
  if (mended->size() != text.size() - (mark ? 3 : 0)) __builtin_trap();
  const std::optional<std::string> again = platform::mendedForStrictJson(*mended);
  if (again && (mended->compare(0, 3, "\xEF\xBB\xBF") != 0 || *again != mended->substr(3))) __builtin_trap();
  const std::optional<std::string> read = readByPoco(text);
  if (read && readByPoco(*mended) != read) __builtin_trap();
  const std::optional<bool> joined = lumtest::mendingJoinedKeys(text, *mended);
  if (joined && *joined != platform::mendingJoinsKeys(text)) __builtin_trap();
  return joined.value_or(false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const bool joined = checkMending(text);

  const netkernel::ScsServerFrame frame = netkernel::readScsServerFrame(text);
  if (joined && frame.type != netkernel::ScsServerFrame::Type::Malformed) __builtin_trap();
  if (frame.type == netkernel::ScsServerFrame::Type::Push && (frame.data.empty() || frame.data.front() != '[')) {
    __builtin_trap();
  }

  netkernel::ScsEndpoint endpoint;
  std::string why;
  if (netkernel::readScsEndpoint(text, endpoint, why)) {
    if (endpoint.host.empty() || endpoint.port < 1 || endpoint.port > 65535) __builtin_trap();
    if (endpoint.path.empty() || endpoint.path.front() != '/') __builtin_trap();
    if (endpoint.path.find_first_of(" \t\r\n") != std::string::npos) __builtin_trap();
  } else if (why.empty()) {
    __builtin_trap();
  }
  return 0;
}
