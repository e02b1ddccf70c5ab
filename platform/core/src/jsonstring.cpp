#include "platform/jsonstring.h"

namespace platform {

namespace {

enum class JsonStringForm { Qt, Script };

void appendJsonStringIn(JsonStringForm form, std::string& out, std::string_view text) {
  const char* const hexDigits = form == JsonStringForm::Script ? "0123456789ABCDEF" : "0123456789abcdef";
  out.reserve(out.size() + text.size() + 2);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (form == JsonStringForm::Script) {
      if (c == '<') {
        out += "\\u003C";
        continue;
      }
      // U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
      if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
          (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
        out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
        i += 2;
        continue;
      }
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += hexDigits[byte >> 4];
          out += hexDigits[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
}

}  // namespace

void appendJsonStringContent(std::string& out, std::string_view text) {
  appendJsonStringIn(JsonStringForm::Qt, out, text);
}

std::string jsonStringContent(std::string_view text) {
  std::string out;
  appendJsonStringContent(out, text);
  return out;
}

void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  appendJsonStringContent(out, text);
  out += '"';
}

std::string jsonString(std::string_view text) {
  std::string out;
  appendJsonString(out, text);
  return out;
}

void appendScriptJsonString(std::string& out, std::string_view text) {
  out += '"';
  appendJsonStringIn(JsonStringForm::Script, out, text);
  out += '"';
}

std::string scriptJsonString(std::string_view text) {
  std::string out;
  appendScriptJsonString(out, text);
  return out;
}

}  // namespace platform
