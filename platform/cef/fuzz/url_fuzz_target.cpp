// The URL parser under libFuzzer: addresses come from pages, servers and rule files. Any bytes parse or
// are refused without reading outside them; a parsed URL's canonical form and the URL built from its
// parts parse again. (The canonical form is not always a fixed point: an escape of an unreserved
// character decoded next to a "%" can make a new escape, "%%33" -> "%3".)
#include "cef/url.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CefURLParts parts;
  if (!CefParseURL(text, parts)) return 0;

  CefURLParts again;
  if (!CefParseURL(parts.full_url, again)) __builtin_trap();

  CefURLParts pieces = parts;
  pieces.full_url = CefString();
  CefString built;
  if (CefCreateURL(pieces, built)) {
    CefURLParts reparsed;
    if (!CefParseURL(built, reparsed)) __builtin_trap();
  }
  return 0;
}
