#pragma once

#include "cef/json.h"

#include <string>

#include "valueaccess.h"

namespace cefstandin {

// Deepest nesting of lists and objects the reader accepts.
constexpr int kMaxJsonDepth = 100;

struct JsonError {
  cef_json_parser_error_t code = JSON_NO_ERROR;
  int line = 0;    // 1-based; 0 when the error has no position
  int column = 0;  // 1-based byte column within the line
  std::string message() const;
};

// Reads JSON from UTF-8 bytes (malformed UTF-8 is an error, not mended).
CefRefPtr<CefValue> parseJsonUtf8(const std::string& text, int options, JsonError* error);

// Writes the value as compact JSON; false when it holds binary data.
bool writeJsonUtf8(const ValueSlot& value, std::string& out);

// The engine's text for a double: shortest round-trip digits, ".0" added to whole numbers.
std::string formatJsonDouble(double value);

}  // namespace cefstandin
