#include "platform/jsonstring.h"

namespace platform {

namespace {

enum class JsonStringForm { Qt, SlashEscaped, Script };

// The escape of one byte, or null when it is written as it is (bytes beyond 0x7F, and so the script
// form's U+2028 and U+2029, are looked at by the caller).
const char* shortEscape(JsonStringForm form, char c) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '/': return form == JsonStringForm::SlashEscaped ? "\\/" : nullptr;
    case '<': return form == JsonStringForm::Script ? "\\u003C" : nullptr;
    default: return nullptr;
  }
}

void appendJsonStringIn(JsonStringForm form, std::string& out, std::string_view text) {
  const char* const hexDigits = form == JsonStringForm::Script ? "0123456789ABCDEF" : "0123456789abcdef";
  out.reserve(out.size() + text.size() + 2);
  size_t plain = 0;  // the start of the bytes not written yet, which need no escape
  auto flush = [&](size_t end) { out.append(text.data() + plain, end - plain); };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (const char* escape = shortEscape(form, c)) {
      flush(i);
      out += escape;
      plain = i + 1;
    } else if (byte < 0x20) {
      flush(i);
      out += "\\u00";
      out += hexDigits[byte >> 4];
      out += hexDigits[byte & 0xF];
      plain = i + 1;
    } else if (form == JsonStringForm::Script && byte == 0xE2 && i + 2 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      // U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
      flush(i);
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
      plain = i + 1;
    }
  }
  flush(text.size());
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

void appendSlashEscapedJsonString(std::string& out, std::string_view text) {
  out += '"';
  appendJsonStringIn(JsonStringForm::SlashEscaped, out, text);
  out += '"';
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
