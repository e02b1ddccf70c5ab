// The tag of a page's request: which browser, frame and kind of load it is. Read from a header of what
// the engine sends, so every text is checked whole.
#include "cefproxy/requestproxy.h"

#include <cstdio>

namespace cefproxy {

std::string MakeRequestTag(int browserId, int64_t frameId, RequestKind kind) {
  std::string tag = "lum-" + std::to_string(browserId) + "-" + std::to_string(frameId);
  if (kind == RequestKind::kMainDocument) tag += "-m";
  if (kind == RequestKind::kSubDocument) tag += "-s";
  return tag;
}

bool ParseRequestTag(const std::string& tag, int* browserId, int64_t* frameId, RequestKind* kind) {
  int browser = 0;
  long long frame = 0;
  int consumed = 0;
  if (tag.rfind("lum-", 0) != 0 || tag.size() > 64) return false;
  if (std::sscanf(tag.c_str(), "lum-%d-%lld%n", &browser, &frame, &consumed) != 2) return false;
  // Plain decimal numbers only: no sign, blank or leading zero of the scanner's generosity.
  const std::string numbers = tag.substr(4, static_cast<size_t>(consumed) - 4);
  if (numbers.find_first_not_of("0123456789-") != std::string::npos || numbers.find("--") != std::string::npos) {
    return false;
  }
  RequestKind found = RequestKind::kResource;
  const std::string rest = tag.substr(static_cast<size_t>(consumed));
  if (rest == "-m") {
    found = RequestKind::kMainDocument;
  } else if (rest == "-s") {
    found = RequestKind::kSubDocument;
  } else if (!rest.empty()) {
    return false;
  }
  if (browserId) *browserId = browser;
  if (frameId) *frameId = frame;
  if (kind) *kind = found;
  return true;
}

}  // namespace cefproxy
