#include "platform/secretmask.h"

#include "platform/textconv.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

namespace {

const char* const kSecretWords[] = {"token", "secret", "passw", "pwd",     "auth",       "key",
                                    "sign",  "ticket", "session", "cookie", "credential", "lumuss"};

// A nesting depth of JSON texts inside JSON strings up to which a string's escapes are read.
constexpr int kDeepestNesting = 16;

const char kMask[] = "****";

// Bytes of a secret's value that stay readable: 4 from 16 bytes, 2 from 8, none below, never part of a
// UTF-8 character.
size_t keptBytes(std::string_view value) {
  size_t keep = value.size() >= 16 ? 4 : value.size() >= 8 ? 2 : 0;
  while (keep > 0 && (static_cast<unsigned char>(value[keep]) & 0xC0) == 0x80) --keep;
  return keep;
}

// A byte of a name outside JSON strings: a form's names hold brackets and their percent-encoded forms
// ("user[password]", "user%5Bpassword%5D").
bool isNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == '[' || c == ']' ||
         c == '%';
}

// JSON's literals, which hold no secret and stay as they are.
bool isJsonLiteral(std::string_view value) { return value == "null" || value == "true" || value == "false"; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number as JSON writes it: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(std::string_view value) {
  size_t i = 0;
  if (i < value.size() && value[i] == '-') ++i;
  if (i >= value.size() || !isDigit(value[i])) return false;
  if (value[i] == '0') {
    ++i;
  } else {
    while (i < value.size() && isDigit(value[i])) ++i;
  }
  if (i < value.size() && value[i] == '.') {
    if (++i >= value.size() || !isDigit(value[i])) return false;
    while (i < value.size() && isDigit(value[i])) ++i;
  }
  if (i < value.size() && (value[i] == 'e' || value[i] == 'E')) {
    ++i;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) ++i;
    if (i >= value.size() || !isDigit(value[i])) return false;
    while (i < value.size() && isDigit(value[i])) ++i;
  }
  return i == value.size();
}

// True for a byte of the set. A zero byte is none (std::strchr would find the set's own end): it ends no
// value, so that what follows it in a secret is masked with the rest.
bool isOneOf(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

// Index of the quote that closes the JSON string opening at text[open], or npos.
size_t closingQuote(std::string_view text, size_t open) {
  for (size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i;
    }
  }
  return std::string_view::npos;
}

// Passes over the blanks of the set, and over zero bytes among them: a zero byte before a value is none of
// it, and the value it stood before would otherwise not be found (one inside a value ends none, see isOneOf).
size_t skipBlanksAndZeroBytes(std::string_view text, size_t i, const char* blanks) {
  while (i < text.size() && (text[i] == '\0' || isOneOf(text[i], blanks))) ++i;
  return i;
}

// The blanks between a JSON text's parts.
size_t skipBlanks(std::string_view text, size_t i) { return skipBlanksAndZeroBytes(text, i, " \t\r\n"); }

// Where the authority after a "://" at text[start] must end: at '/', '?', '#', a quote or a blank, or at the
// text's end. A backslash does not end it here, though browsers end a web URL's authority there: the
// masking then reads too far rather than too short, and a password with a backslash, which some reader may
// take whole, is not shown. Only this much of the text is searched for user information, and a "://" ends
// it (its '/', escaped or not): a text of many "://" is read once.
size_t authorityEnd(std::string_view text, size_t start) {
  const size_t end = text.find_first_of("/?#\"' \t\r\n", start);
  return end == std::string_view::npos ? text.size() : end;
}

// Length of "user:password@" at the authority's start when it is user information with a password, else
// 0. The user information runs to the last '@' of the authority, as URL readers take it: a password may
// hold a raw '@' ("user:abcd@efgh@host" has the password "abcd@efgh"). The user is up to the first ':'.
size_t userInfoLength(std::string_view authority, size_t& colon) {
  const size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return 0;
  colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return 0;
  return at + 1;
}

// Where the password starts in an authority without '@' that a cut ended: what follows its ':' is a
// password cut short before its '@' unless it is a port (digits only, or nothing yet). npos for a host
// with or without a port ("host", "host:8080", "[::1]:8080", an address in brackets cut short).
size_t passwordCutShortAt(std::string_view authority) {
  size_t colon = 0;
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos || close + 1 >= authority.size() || authority[close + 1] != ':') {
      return std::string_view::npos;
    }
    colon = close + 1;
  } else {
    colon = authority.find(':');
    if (colon == std::string_view::npos) return std::string_view::npos;
  }
  const std::string_view after = authority.substr(colon + 1);
  if (std::all_of(after.begin(), after.end(), isDigit)) return std::string_view::npos;
  return colon + 1;
}

// Length of the "://" after a URL's scheme at text[i], also as a JSON string writes it with its slashes
// escaped (POCO's writer and many services do: "https:\/\/host"), else 0.
size_t schemeSeparatorLength(std::string_view text, size_t i) {
  if (text.compare(i, 3, "://") == 0) return 3;
  if (text.compare(i, 5, ":\\/\\/") == 0) return 5;
  return 0;
}

bool readHex4(std::string_view text, size_t at, uint32_t& value) {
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

// Appends what the character or escape at content[i] of a JSON string's content stands for, and answers
// where the next one begins. An escape JSON does not have is kept as it stands, so that a slightly broken
// text still has its secrets found.
size_t readCharacter(std::string_view content, size_t i, std::string& out) {
  if (content[i] != '\\' || i + 1 >= content.size()) {
    out += content[i];
    return i + 1;
  }
  const char c = content[i + 1];
  switch (c) {
    case '"': out += '"'; return i + 2;
    case '\\': out += '\\'; return i + 2;
    case '/': out += '/'; return i + 2;
    case 'b': out += '\b'; return i + 2;
    case 'f': out += '\f'; return i + 2;
    case 'n': out += '\n'; return i + 2;
    case 'r': out += '\r'; return i + 2;
    case 't': out += '\t'; return i + 2;
    case 'u': {
      uint32_t code = 0;
      if (!readHex4(content, i + 2, code)) {
        out += "\\u";
        return i + 2;
      }
      size_t next = i + 6;
      uint32_t low = 0;
      if (code >= 0xD800 && code < 0xDC00 && next + 1 < content.size() && content[next] == '\\' &&
          content[next + 1] == 'u' && readHex4(content, next + 2, low) && low >= 0xDC00 && low < 0xE000) {
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        next += 6;
      }
      // A lone surrogate reads as U+FFFD, three bytes as its own would be.
      appendUtf8(out, code);
      return next;
    }
    default:
      out += '\\';
      out += c;
      return i + 2;
  }
}

// The text a JSON string's content stands for.
std::string unescapeJson(std::string_view content) {
  std::string text;
  text.reserve(content.size());
  for (size_t i = 0; i < content.size();) i = readCharacter(content, i, text);
  return text;
}

// Where masking replaces a text's bytes [from, to): with "****", or with a masked number written as a JSON
// string.
struct Cut {
  size_t from;
  size_t to;
  std::string with = kMask;
};

// A replacement as a JSON string's content writes it.
std::string escapedForJsonString(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// Walks a JSON string's content and the text it stands for side by side, forwards only: answers where in
// the content a place of the text lies. A place inside what one escape stands for lies at the escape's
// start, or after its end when the place ends a masked part, so a cut never splits an escape and masks
// rather more than less.
class EscapedPlaces {
 public:
  explicit EscapedPlaces(std::string_view content) : content_(content) {}

  // Places are asked for in the order of the text.
  size_t contentPlace(size_t place, bool roundUp) {
    while (read_ < place && raw_ < content_.size()) {
      scratch_.clear();
      const size_t next = readCharacter(content_, raw_, scratch_);
      if (read_ + scratch_.size() > place && !roundUp) break;
      raw_ = next;
      read_ += scratch_.size();
    }
    return raw_;
  }

 private:
  std::string_view content_;
  size_t raw_ = 0;
  size_t read_ = 0;
  std::string scratch_;
};

// Finds the secrets of one text and notes where masking cuts them, in the order of the text, in the places
// of the text it is part of (base: where it starts there). JSON strings are read as such: their names and
// values, and the JSON text a string may hold, its escapes read first (pushed items travel as texts inside
// an array), at any depth up to kDeepestNesting. A cut in a string's read text is noted at the escapes it
// was read from, so that the masked text keeps the string's written form and stays JSON. endIsCut: the
// text may have been cut at its end (a whole text, a string that never closes), not ended there, so what
// runs to its end may be the start of something longer.
class SecretFinder {
 public:
  SecretFinder(std::string_view text, size_t base, int depth, bool endIsCut, std::vector<Cut>& cuts)
      : text_(text), base_(base), depth_(depth), endIsCut_(endIsCut), cuts_(cuts) {}

  // The text with its JSON strings.
  void findInText() {
    size_t i = 0;
    while (i < text_.size()) i = text_[i] == '"' ? afterJsonString(i) : afterPlainStep(i);
  }

  // A text whose quotes open no JSON strings: name=value pairs, header lines and URLs.
  void findInPlainText() {
    size_t i = 0;
    while (i < text_.size()) i = afterPlainStep(i);
  }

 private:
  void cut(size_t from, size_t to, std::string with = kMask) {
    if (from < to) cuts_.push_back({base_ + from, base_ + to, std::move(with)});
  }

  // A secret's value as it stands in the text.
  void maskValue(size_t from, size_t to) {
    if (from < to) cut(from + keptBytes(text_.substr(from, to - from)), to);
  }

  // A secret's value that stands bare in JSON text [from, to): a literal (null, true, false) holds no secret
  // and stays, a number is masked into a JSON string ("1234****"), so that JSON text stays JSON; anything
  // else, which is no JSON, is masked as it stands.
  void maskBareValue(size_t from, size_t to) {
    const std::string_view value = text_.substr(from, to - from);
    if (isJsonLiteral(value)) return;
    if (isJsonNumber(value)) {
      cut(from, to, '"' + std::string(value.substr(0, keptBytes(value))) + kMask + '"');
      return;
    }
    maskValue(from, to);
  }

  // A secret's value that is a JSON string's content [from, to): what stays readable is measured on the
  // text it stands for, and ends after a whole escape.
  void maskStringValue(size_t from, size_t to) {
    const std::string_view content = text_.substr(from, to - from);
    if (content.find('\\') == std::string_view::npos) {
      maskValue(from, to);
      return;
    }
    const size_t keep = keptBytes(unescapeJson(content));
    cut(from + EscapedPlaces(content).contentPlace(keep, false), to);
  }

  // The content [from, to) of a JSON string that is not a secret's value; closed: the string closes at to.
  void findInStringContent(size_t from, size_t to, bool closed) {
    const std::string_view content = text_.substr(from, to - from);
    if (depth_ >= kDeepestNesting || content.find('\\') == std::string_view::npos) {
      SecretFinder(content, base_ + from, depth_, !closed, cuts_).findInPlainText();
      return;
    }
    const std::string read = unescapeJson(content);
    std::vector<Cut> readCuts;
    SecretFinder(read, 0, depth_ + 1, !closed, readCuts).findInText();
    EscapedPlaces places(content);
    for (const Cut& c : readCuts) {
      const size_t cutFrom = from + places.contentPlace(c.from, false);
      const size_t cutTo = from + places.contentPlace(c.to, true);
      cut(cutFrom, cutTo, c.with == kMask ? c.with : escapedForJsonString(c.with));
    }
  }

  // The JSON string opening at text[open]; answers where the scan goes on. A string that never closes (a
  // line cut short) runs to the text's end and is read as a closed one is, its escapes and the JSON text
  // it carries included.
  size_t afterJsonString(size_t open) {
    const size_t close = closingQuote(text_, open);
    if (close == std::string_view::npos) {
      findInStringContent(open + 1, text_.size(), false);
      return text_.size();
    }
    const size_t colon = skipBlanks(text_, close + 1);
    if (colon < text_.size() && text_[colon] == ':' && isSecretName(nameOf(open + 1, close))) {
      return afterSecretMember(skipBlanks(text_, colon + 1));
    }
    findInStringContent(open + 1, close, true);
    return close + 1;
  }

  std::string nameOf(size_t from, size_t to) const {
    const std::string_view name = text_.substr(from, to - from);
    return name.find('\\') == std::string_view::npos ? std::string(name) : unescapeJson(name);
  }

  // A secret-named member's value at text[value]: masked, every value inside an array or object value too.
  size_t afterSecretMember(size_t value) {
    if (value >= text_.size()) return text_.size();
    const char c = text_[value];
    if (c == '"') {
      const size_t close = closingQuote(text_, value);
      maskStringValue(value + 1, close == std::string_view::npos ? text_.size() : close);
      return close == std::string_view::npos ? text_.size() : close + 1;
    }
    if (c == '[' || c == '{') return afterSecretArray(value);
    size_t valueEnd = value;
    while (valueEnd < text_.size() && !isOneOf(text_[valueEnd], ",}] \t\r\n")) ++valueEnd;
    maskBareValue(value, valueEnd);
    return valueEnd;
  }

  // The array or object of a secret-named member, from its opening bracket or brace: every string and
  // every other value in it is masked as a member's value is, at any depth (counted, not recursed into);
  // the names of members of objects inside stay. Answers the index after its closing bracket or brace, or
  // the text's end.
  size_t afterSecretArray(size_t open) {
    int nesting = 0;
    size_t i = open;
    while (i < text_.size()) {
      const char c = text_[i];
      if (c == '"') {
        const size_t close = closingQuote(text_, i);
        const size_t end = close == std::string_view::npos ? text_.size() : close;
        const size_t after = close == std::string_view::npos ? text_.size() : skipBlanks(text_, close + 1);
        const bool name = after < text_.size() && text_[after] == ':';
        if (!name) maskStringValue(i + 1, end);
        i = close == std::string_view::npos ? text_.size() : close + 1;
        continue;
      }
      if (c == '[' || c == '{') {
        ++nesting;
      } else if (c == ']' || c == '}') {
        ++i;
        if (--nesting <= 0) return i;
        continue;
      }
      if (!isOneOf(c, "[]{},: \t\r\n")) {
        size_t end = i;
        while (end < text_.size() && !isOneOf(text_[end], "[]{},: \t\r\n\"")) ++end;
        maskBareValue(i, end);
        i = end;
        continue;
      }
      ++i;
    }
    return i;
  }

  // One step of the scan outside JSON strings at text[i]: a URL's user information, a name with its
  // value when the name is a secret's, or one byte. Answers where the scan goes on.
  size_t afterPlainStep(size_t i) {
    if (const size_t separator = schemeSeparatorLength(text_, i)) return afterAuthority(i + separator);
    if (!isNameChar(text_[i])) return i + 1;
    size_t nameEnd = i;
    while (nameEnd < text_.size() && isNameChar(text_[nameEnd])) ++nameEnd;
    if (nameEnd >= text_.size()) return nameEnd;
    if (text_[nameEnd] == '=' && isSecretName(std::string(text_.substr(i, nameEnd - i)))) {
      return afterPairValue(nameEnd + 1);
    }
    if (text_[nameEnd] == ':' && schemeSeparatorLength(text_, nameEnd) == 0 &&
        isSecretName(std::string(text_.substr(i, nameEnd - i)))) {
      // A header line ("Authorization: Bearer ...", "Set-Cookie: a=\"...\""): the value runs to the line's
      // end, quotes and all.
      const size_t value = skipBlanksAndZeroBytes(text_, nameEnd + 1, " \t");
      size_t valueEnd = value;
      while (valueEnd < text_.size() && text_[valueEnd] != '\r' && text_[valueEnd] != '\n') ++valueEnd;
      maskValue(value, valueEnd);
      return valueEnd;
    }
    return nameEnd;
  }

  // The authority after a "://" at text[start]: the password of its user information is masked, also one
  // that a cut ended before its '@' ("https://user:passw" at the end of a cut text). Answers where the
  // scan goes on: after the user information, or at the authority's start, whose rest is scanned as text.
  size_t afterAuthority(size_t start) {
    const size_t end = authorityEnd(text_, start);
    const std::string_view authority = text_.substr(start, end - start);
    size_t colon = 0;
    if (const size_t length = userInfoLength(authority, colon)) {
      maskValue(start + colon + 1, start + length - 1);
      return start + length;
    }
    if (end == text_.size() && endIsCut_ && authority.find('@') == std::string_view::npos) {
      const size_t password = passwordCutShortAt(authority);
      if (password != std::string_view::npos) {
        maskValue(start + password, end);
        return end;
      }
    }
    return start;
  }

  // The value of a secret's name=value pair at text[value]: up to the pair's end, or a quoted value up to
  // its closing quote (a double-quoted one as a JSON string, escaped quotes in it), or the text's end. Zero
  // bytes before it are none of it.
  size_t afterPairValue(size_t value) {
    value = skipBlanksAndZeroBytes(text_, value, "");
    if (value < text_.size() && (text_[value] == '"' || text_[value] == '\'')) {
      const size_t close = text_[value] == '"' ? closingQuote(text_, value) : text_.find('\'', value + 1);
      const size_t end = close == std::string_view::npos ? text_.size() : close;
      if (text_[value] == '"') {
        maskStringValue(value + 1, end);
      } else {
        maskValue(value + 1, end);
      }
      return close == std::string_view::npos ? text_.size() : close + 1;
    }
    size_t valueEnd = value;
    while (valueEnd < text_.size() && !isOneOf(text_[valueEnd], "&;, \t\r\n\"'")) ++valueEnd;
    maskValue(value, valueEnd);
    return valueEnd;
  }

  std::string_view text_;
  size_t base_;
  int depth_;
  bool endIsCut_;
  std::vector<Cut>& cuts_;
};

// A text with no secret word in any case, no URL and no escape (which could spell either) has nothing
// to mask: most replies are such, and the full scan reads every byte of them.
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

std::string maskSecret(const std::string& value) {
  if (value.empty()) return value;
  return value.substr(0, keptBytes(value)) + kMask;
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
  if (plainlyWithoutSecrets(text)) return text;
  std::vector<Cut> cuts;
  SecretFinder(text, 0, 0, true, cuts).findInText();
  if (cuts.empty()) return text;
  std::string out;
  out.reserve(text.size());
  size_t done = 0;
  for (const Cut& c : cuts) {
    const size_t from = std::max(c.from, done);
    out.append(text, done, from - done);
    out += c.with;
    done = std::max(c.to, from);
  }
  out.append(text, done, std::string::npos);
  return out;
}

}  // namespace platform
