#include "speechjson.h"

#include <cstdio>

namespace speechjson {

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string number(const std::string& decimal) {
  size_t at = decimal.size() > 1 && decimal[0] == '-' ? 1 : 0;
  if (at == decimal.size()) return "0";
  for (size_t i = at; i < decimal.size(); ++i) {
    if (decimal[i] < '0' || decimal[i] > '9') return "0";
  }
  return decimal;
}

}  // namespace speechjson
