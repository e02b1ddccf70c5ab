// Request tags under arbitrary header text: a tag is taken only whole, and what it gives names itself again.
#include "cefproxy/requestproxy.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  int browser = 0;
  int64_t frame = 0;
  cefproxy::RequestKind kind = cefproxy::RequestKind::kResource;
  if (!cefproxy::ParseRequestTag(text, &browser, &frame, &kind)) return 0;
  // A tag read back from what it gave is the same tag.
  int again = 0;
  int64_t frameAgain = 0;
  cefproxy::RequestKind kindAgain = cefproxy::RequestKind::kResource;
  if (!cefproxy::ParseRequestTag(cefproxy::MakeRequestTag(browser, frame, kind), &again, &frameAgain, &kindAgain) ||
      again != browser || frameAgain != frame || kindAgain != kind) {
    std::abort();
  }
  return 0;
}
