// Any reply body: shaping never fails, and where the common road takes a body it answers exactly as the
// general road does.
#include "commonreply.h"
#include "replyshaping.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
  return 0;
}
