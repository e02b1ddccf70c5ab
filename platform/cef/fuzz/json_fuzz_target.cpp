// The JSON reader and writer under arbitrary input. The first byte chooses the reader's options, the rest
// is the text. Whatever the input, reading either fails with an error code and message, or gives a value
// that writes to text which reads back to an equal value and writes to the same text again.
#include "cef/json.h"
#include "jsontext.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int options = data[0] & JSON_PARSER_ALLOW_TRAILING_COMMAS;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  cefstandin::JsonError error;
  CefRefPtr<CefValue> value = cefstandin::parseJsonUtf8(text, options, &error);
  if (!value) {
    require(error.code != JSON_NO_ERROR && !error.message().empty());
  } else {
    require(error.code == JSON_NO_ERROR);
    std::string written;
    require(cefstandin::writeJsonUtf8(cefstandin::ValueAccess::slotOf(*value), written));
    cefstandin::JsonError again;
    CefRefPtr<CefValue> reread = cefstandin::parseJsonUtf8(written, JSON_PARSER_RFC, &again);
    require(reread && reread->IsEqual(value));
    std::string rewritten;
    require(cefstandin::writeJsonUtf8(cefstandin::ValueAccess::slotOf(*reread), rewritten));
    require(rewritten == written);
  }

  // The engine's entry takes UTF-16, so malformed bytes arrive mended; it must agree with itself.
  cef_json_parser_error_t code = JSON_NO_ERROR;
  CefString message;
  CefRefPtr<CefValue> viaText =
      CefParseJSONAndReturnError(CefString(text), static_cast<cef_json_parser_options_t>(options), code, message);
  require(viaText ? code == JSON_NO_ERROR && message.empty() : code != JSON_NO_ERROR && !message.empty());
  return 0;
}
