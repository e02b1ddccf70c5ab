#include "platform/secretmask.h"

#include "platform/jsonstring.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace platform {

namespace {

const char* const kSecretWords[] = {"token", "secret", "passw", "pwd",     "auth",       "key",
                                    "sign",  "ticket", "session", "cookie", "credential", "lumuss"};

bool isNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
}

// Index of the quote that closes the JSON string opening at text[open], or npos.
size_t closingQuote(const std::string& text, size_t open) {
  for (size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i;
    }
  }
  return std::string::npos;
}

size_t skipBlanks(const std::string& text, size_t i) {
  while (i < text.size() && std::strchr(" \t\r\n", text[i]) && text[i] != '\0') ++i;
  return i;
}

// Length of "user:password@" at text[start] when it is a URL's user information with a password, else 0.
// The user information runs to the last '@' before the authority ends, as URL readers take it: a password
// may hold a raw '@' ("user:abcd@efgh@host" has the password "abcd@efgh"). The user is up to the first
// ':'. A backslash does not end it here, though browsers end a web URL's authority there: the masking
// then reads too far rather than too short, and a password with a backslash, which some reader may take
// whole, is not shown. Only the text up to where user information must end is searched, and a "://"
// ends it (its '/', escaped or not): a text of many "://" is read once.
size_t userInfoLength(const std::string& text, size_t start, size_t& colon) {
  size_t end = text.find_first_of("/?#\"' \t\r\n", start);
  if (end == std::string::npos) end = text.size();
  const std::string_view span = std::string_view(text).substr(start, end - start);
  const size_t at = span.rfind('@');
  if (at == std::string_view::npos) return 0;
  const size_t colonInSpan = span.substr(0, at).find(':');
  if (colonInSpan == std::string_view::npos) return 0;
  colon = start + colonInSpan;
  return at + 1;
}

// Length of the "://" after a URL's scheme at text[i], also as a JSON string writes it with its slashes
// escaped (POCO's writer and many services do: "https:\/\/host"), else 0.
size_t schemeSeparatorLength(const std::string& text, size_t i) {
  if (text.compare(i, 3, "://") == 0) return 3;
  if (text.compare(i, 5, ":\\/\\/") == 0) return 5;
  return 0;
}

// Masks the values of secret-named name=value pairs and the passwords of URLs.
std::string maskPairs(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (const size_t separator = schemeSeparatorLength(text, i)) {
      const size_t start = i + separator;
      size_t colon = 0;
      size_t length = userInfoLength(text, start, colon);
      out.append(text, i, separator);
      if (length > 0) {
        size_t at = start + length - 1;
        out.append(text, start, colon + 1 - start);
        out += maskSecret(text.substr(colon + 1, at - colon - 1));
        out += '@';
      }
      i = start + length;
      continue;
    }
    if (!isNameChar(text[i])) {
      out += text[i++];
      continue;
    }
    size_t nameEnd = i;
    while (nameEnd < text.size() && isNameChar(text[nameEnd])) ++nameEnd;
    out.append(text, i, nameEnd - i);
    if (nameEnd < text.size() && text[nameEnd] == '=' && isSecretName(text.substr(i, nameEnd - i))) {
      size_t valueEnd = nameEnd + 1;
      while (valueEnd < text.size() && !std::strchr("&;, \t\r\n\"'", text[valueEnd])) ++valueEnd;
      out += '=';
      out += maskSecret(text.substr(nameEnd + 1, valueEnd - nameEnd - 1));
      i = valueEnd;
    } else if (nameEnd < text.size() && text[nameEnd] == ':' && schemeSeparatorLength(text, nameEnd) == 0 &&
               isSecretName(text.substr(i, nameEnd - i))) {
      // A header line ("Authorization: Bearer ...", "token: ..."): the value runs to the line's end.
      size_t value = nameEnd + 1;
      while (value < text.size() && (text[value] == ' ' || text[value] == '\t')) ++value;
      size_t valueEnd = value;
      while (valueEnd < text.size() && text[valueEnd] != '\r' && text[valueEnd] != '\n') ++valueEnd;
      out.append(text, nameEnd, value - nameEnd);
      out += maskSecret(text.substr(value, valueEnd - value));
      i = valueEnd;
    } else {
      i = nameEnd;
    }
  }
  return out;
}

void appendCodePoint(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool readHex4(const std::string& text, size_t at, uint32_t& value) {
  if (at + 4 > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    value <<= 4;
    if (c >= '0' && c <= '9') {
      value |= static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value |= static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      value |= static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
  }
  return true;
}

// The text a JSON string's content stands for. An escape JSON does not have is kept as it stands, so
// that a slightly broken text still has its secrets found.
std::string unescapeJson(const std::string& inner) {
  std::string text;
  text.reserve(inner.size());
  for (size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] != '\\' || i + 1 >= inner.size()) {
      text += inner[i];
      continue;
    }
    const char c = inner[++i];
    switch (c) {
      case '"': text += '"'; break;
      case '\\': text += '\\'; break;
      case '/': text += '/'; break;
      case 'b': text += '\b'; break;
      case 'f': text += '\f'; break;
      case 'n': text += '\n'; break;
      case 'r': text += '\r'; break;
      case 't': text += '\t'; break;
      case 'u': {
        uint32_t code = 0;
        if (!readHex4(inner, i + 1, code)) {
          text += "\\u";
          break;
        }
        i += 4;
        uint32_t low = 0;
        if (code >= 0xD800 && code < 0xDC00 && i + 2 < inner.size() && inner[i + 1] == '\\' && inner[i + 2] == 'u' &&
            readHex4(inner, i + 3, low) && low >= 0xDC00 && low < 0xE000) {
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          i += 6;
        }
        appendCodePoint(text, code);
        break;
      }
      default:
        text += '\\';
        text += c;
    }
  }
  return text;
}

std::string maskText(const std::string& text, int depth);

// The array of a secret-named member, from its opening bracket: every string and every other value in it
// is masked, at any depth; the names of members of objects inside stay. Answers the index after the
// array's closing bracket, or the text's end.
size_t maskArrayElements(const std::string& text, size_t open, std::string& out) {
  int depth = 0;
  size_t i = open;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      const size_t close = closingQuote(text, i);
      const size_t end = close == std::string::npos ? text.size() : close;
      const size_t after = close == std::string::npos ? text.size() : skipBlanks(text, close + 1);
      const bool name = after < text.size() && text[after] == ':';
      const std::string inner = text.substr(i + 1, end - i - 1);
      out += '"';
      out += name ? inner : maskSecret(inner);
      if (close != std::string::npos) out += '"';
      i = close == std::string::npos ? text.size() : close + 1;
      continue;
    }
    if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      out += c;
      ++i;
      if (--depth <= 0) return i;
      continue;
    }
    if (c != '\0' && !std::strchr("[]{},: \t\r\n", c)) {
      size_t end = i;
      while (end < text.size() && text[end] != '\0' && !std::strchr("[]{},: \t\r\n\"", text[end])) ++end;
      out += maskSecret(text.substr(i, end - i));
      i = end;
      continue;
    }
    out += c;
    ++i;
  }
  return i;
}

// The content of a JSON string that is not a secret's value. A string may hold JSON text of its own
// (pushed items travel as texts inside an array): its secrets are masked at any depth, and the content
// is written anew only when something was masked.
std::string maskStringContent(const std::string& inner, int depth) {
  if (depth < 16 && inner.find('\\') != std::string::npos) {
    const std::string text = unescapeJson(inner);
    if (text.find('"') != std::string::npos) {
      const std::string masked = maskText(text, depth + 1);
      if (masked != text) return jsonStringContent(masked);
    }
  }
  return maskPairs(inner);
}

}  // namespace

std::string maskSecret(const std::string& value) {
  if (value.empty()) return value;
  size_t keep = value.size() >= 16 ? 4 : value.size() >= 8 ? 2 : 0;
  while (keep > 0 && (static_cast<unsigned char>(value[keep]) & 0xC0) == 0x80) --keep;
  return value.substr(0, keep) + "****";
}

bool isSecretName(const std::string& name) {
  std::string lower;
  lower.reserve(name.size());
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* word : kSecretWords) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

namespace {

// A text with no secret word in any case, no URL and no escape (which could spell either) has nothing
// to mask: most replies are such, and the full scan copies every piece of them.
bool plainlyWithoutSecrets(const std::string& text) {
  if (text.find('\\') != std::string::npos || text.find("://") != std::string::npos) return false;
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const char* word : kSecretWords) {
    if (lower.find(word) != std::string::npos) return false;
  }
  return true;
}

}  // namespace

std::string maskSecretsInText(const std::string& text) {
  if (plainlyWithoutSecrets(text)) return text;
  return maskText(text, 0);
}

namespace {

std::string maskText(const std::string& text, int depth) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t open = text.find('"', i);
    if (open == std::string::npos) {
      out += maskPairs(text.substr(i));
      break;
    }
    out += maskPairs(text.substr(i, open - i));
    size_t close = closingQuote(text, open);
    if (close == std::string::npos) {
      out += '"';
      out += maskPairs(text.substr(open + 1));
      break;
    }
    const std::string inner = text.substr(open + 1, close - open - 1);
    i = close + 1;
    size_t colon = skipBlanks(text, i);
    if (colon >= text.size() || text[colon] != ':' || !isSecretName(inner)) {
      out += '"';
      out += maskStringContent(inner, depth);
      out += '"';
      continue;
    }
    // A secret-named member: its value is masked, every element of an array value too; a nested object
    // is scanned as text.
    size_t value = skipBlanks(text, colon + 1);
    out.append(text, open, value - open);
    i = value;
    if (value >= text.size()) break;
    if (text[value] == '"') {
      size_t valueClose = closingQuote(text, value);
      size_t valueEnd = valueClose == std::string::npos ? text.size() : valueClose;
      out += '"';
      out += maskSecret(text.substr(value + 1, valueEnd - value - 1));
      if (valueClose != std::string::npos) out += '"';
      i = valueClose == std::string::npos ? text.size() : valueClose + 1;
    } else if (text[value] == '[') {
      i = maskArrayElements(text, value, out);
    } else if (text[value] != '{') {
      size_t valueEnd = value;
      while (valueEnd < text.size() && !std::strchr(",}] \t\r\n", text[valueEnd])) ++valueEnd;
      out += maskSecret(text.substr(value, valueEnd - value));
      i = valueEnd;
    }
  }
  return out;
}

}  // namespace

}  // namespace platform
