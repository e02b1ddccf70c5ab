#include "platform/secretmask.h"

#include <cctype>
#include <cstring>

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
size_t userInfoLength(const std::string& text, size_t start, size_t& colon) {
  size_t end = text.find_first_of("/?#\"' \t\r\n", start);
  if (end == std::string::npos) end = text.size();
  size_t at = text.find('@', start);
  if (at == std::string::npos || at >= end) return 0;
  colon = text.find(':', start);
  if (colon == std::string::npos || colon > at) return 0;
  return at + 1 - start;
}

// Masks the values of secret-named name=value pairs and the passwords of URLs.
std::string maskPairs(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 3, "://") == 0) {
      size_t colon = 0;
      size_t length = userInfoLength(text, i + 3, colon);
      out += "://";
      if (length > 0) {
        size_t at = i + 3 + length - 1;
        out.append(text, i + 3, colon + 1 - (i + 3));
        out += maskSecret(text.substr(colon + 1, at - colon - 1));
        out += '@';
      }
      i += 3 + length;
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
    } else {
      i = nameEnd;
    }
  }
  return out;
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

std::string maskSecretsInText(const std::string& text) {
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
      out += maskPairs(inner);
      out += '"';
      continue;
    }
    // A secret-named member: its value is masked, a nested object or array is scanned as text.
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
    } else if (text[value] != '{' && text[value] != '[') {
      size_t valueEnd = value;
      while (valueEnd < text.size() && !std::strchr(",}] \t\r\n", text[valueEnd])) ++valueEnd;
      out += maskSecret(text.substr(value, valueEnd - value));
      i = valueEnd;
    }
  }
  return out;
}

}  // namespace platform
