// Any reply body: shaping never fails, and where the common road takes a body it answers exactly as the
// general road does. A body that POCO's reader reads once mended is refused (-2) exactly where the
// mending made two keys of one object one, as POCO's reader itself tells.
#include "commonreply.h"
#include "mendedkeyscheck.h"
#include "platform/strictjsonmend.h"
#include "replyshaping.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string url = "http://127.0.0.1:8080/a/b?c=d";
  const std::string body(reinterpret_cast<const char*>(bytes), size);
  std::string data;
  const bool common = httpagent::shapeCommonReply(url, body, 12, data);
  const httpagent::ShapedReply general = httpagent::shapeAnyReply(url, body, "application/json", 12);
  if (common && (general.errNo != 0 || general.data != data)) std::abort();
  const httpagent::ShapedReply shaped = httpagent::shapeReply(url, body, "application/json", 12);
  if (shaped.errNo != general.errNo || shaped.data != general.data || shaped.note != general.note) std::abort();
  if (const std::optional<std::string> mended = platform::mendedForStrictJson(body)) {
    const std::optional<bool> joined = lumtest::mendingJoinedKeys(body, *mended);
    if (joined && *joined != (general.errNo == -2)) std::abort();
  }
  return 0;
}
