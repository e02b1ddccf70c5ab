#pragma once

// Qt 5's JSON reader leaks the object or array that a repeated key replaces. Readers of outside JSON that
// go through QJsonDocument ask this first and refuse a text that repeats a key in any object (no peer of
// ours writes one). Whether a text is JSON at all is left to Qt's reader, which reads more than strict
// JSON (a byte-order mark, lone surrogate escapes, raw control bytes in strings, long integers): this
// only follows a text's structure and compares its keys as that reader does.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

namespace detail {

// Qt's reader refuses a text whose arrays and objects nest deeper than this, and reads nothing beyond
// the bracket that goes too deep: a repeat further on never reaches it.
inline constexpr size_t kQtJsonNestingLimit = 1024;

// One character as Qt's reader appends it to a string: from 0x10000 on as two units (also the values
// beyond the code range that an escaped byte above 0x7F gives, see below), else as one.
inline void appendQtJsonUnit(std::u16string& out, uint32_t ch) {
  if (ch >= 0x10000) {
    out += static_cast<char16_t>((ch >> 10) + 0xD7C0);
    out += static_cast<char16_t>(ch % 0x400 + 0xDC00);
  } else {
    out += static_cast<char16_t>(ch);
  }
}

inline int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the string whose opening quote is just before `i`; returns the index after its closing quote (the
// text's end when it has none). With `units`, appends the UTF-16 text Qt's reader makes of it: an escape
// \uXXXX is that one unit (a lone surrogate stays one), an unknown escape is the character itself, UTF-8
// sequences are decoded. On what Qt's reader refuses (a bad escape, a byte that is no UTF-8) the units may
// be anything, but the reading stays inside the text.
inline size_t readQtJsonString(std::string_view text, size_t i, std::u16string* units) {
  while (i < text.size()) {
    const char c = text[i++];
    if (c == '"') return i;
    uint32_t ch = static_cast<unsigned char>(c);
    if (c == '\\') {
      if (i >= text.size()) break;
      const char escaped = text[i++];
      switch (escaped) {
        case 'b': ch = 0x8; break;
        case 'f': ch = 0xC; break;
        case 'n': ch = 0xA; break;
        case 'r': ch = 0xD; break;
        case 't': ch = 0x9; break;
        case 'u':
          ch = 0;
          for (int digit = 0; digit < 4 && i < text.size() && hexValue(text[i]) >= 0; ++digit) {
            ch = ch * 16 + static_cast<uint32_t>(hexValue(text[i++]));
          }
          break;
        default:
          // '"', '\\', '/' and any other character stand for themselves; Qt's reader widens the escaped
          // char as it is signed or not.
          ch = static_cast<uint32_t>(static_cast<int>(escaped));
          break;
      }
    } else if (ch >= 0xC0) {
      const int more = ch >= 0xF0 ? 3 : ch >= 0xE0 ? 2 : 1;
      ch &= 0x3Fu >> more;
      for (int k = 0; k < more && i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; ++k) {
        ch = (ch << 6) | (static_cast<unsigned char>(text[i++]) & 0x3Fu);
      }
    }
    if (units) appendQtJsonUnit(*units, ch);
  }
  return text.size();
}

// Every unpaired surrogate of the units read as U+FFFD, as Qt reads a key with escapes when it compares
// it with one without.
inline void replaceUnpairedSurrogates(std::u16string& units) {
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (unit < 0xD800 || unit > 0xDFFF) continue;
    if (unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      ++i;  // a pair
    } else {
      units[i] = 0xFFFD;
    }
  }
}

// The keys of one object as Qt's reader tells them apart. It keeps a key written without escapes as its
// bytes and one with escapes as UTF-16. Two keys of the first kind it compares as C strings of the same
// length (equal up to a NUL byte both hold at one place are one key), two of the second kind unit by
// unit, and one of each through UTF-8, reading an unpaired surrogate as U+FFFD. Here every key's units
// are compared with unpaired surrogates read as U+FFFD: that also takes two different lone surrogates for
// one key, which Qt keeps apart, and refuses such an object (as with NUL bytes, on the safe side: no peer
// writes either).
class QtJsonKeys {
 public:
  // False when the object already has this key: `raw` is the key as written between its quotes, `units`
  // its characters.
  bool insert(std::string_view raw, std::u16string&& units) {
    const size_t nul = raw.find('\0');
    if (nul != std::string_view::npos && raw.find('\\') == std::string_view::npos) {
      // What counts is the bytes up to the NUL and the length.
      std::string cut(raw.substr(0, nul + 1));
      cut += std::to_string(raw.size());
      if (!cutAtNul_.insert(std::move(cut)).second) return false;
    }
    replaceUnpairedSurrogates(units);
    return units_.insert(std::move(units)).second;
  }

 private:
  std::set<std::u16string> units_;
  std::set<std::string> cutAtNul_;
};

}  // namespace detail

// True when the text repeats a key within one object, the keys compared as Qt's reader compares them: after
// unescaping ("a" and "\u0061" are one key). It says nothing of whether the text is JSON. A plain scan
// without recursion; it keeps the keys of the objects open at the point it reads, so its memory grows with
// the text's keys, and it stops where Qt's reader stops for too deep a nesting.
inline bool jsonRepeatsAKey(std::string_view text) {
  struct Level {
    bool object;
    bool keyNext;  // in an object: the next string names a member
  };
  std::vector<Level> levels;
  std::vector<detail::QtJsonKeys> keys;  // one per open object
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i++];
    switch (c) {
      case '{':
      case '[':
        if (levels.size() >= detail::kQtJsonNestingLimit) return false;
        levels.push_back({c == '{', c == '{'});
        if (c == '{') keys.emplace_back();
        break;
      case '}':
      case ']':
        if (levels.empty()) return false;  // the text ended before; Qt's reader reads no further
        if (levels.back().object) keys.pop_back();
        levels.pop_back();
        break;
      case ',':
        if (!levels.empty() && levels.back().object) levels.back().keyNext = true;
        break;
      case '"':
        if (!levels.empty() && levels.back().keyNext) {
          levels.back().keyNext = false;
          const size_t start = i;
          std::u16string key;
          i = detail::readQtJsonString(text, i, &key);
          const size_t end = i > start && text[i - 1] == '"' ? i - 1 : i;
          if (!keys.back().insert(text.substr(start, end - start), std::move(key))) return true;
        } else {
          i = detail::readQtJsonString(text, i, nullptr);
        }
        break;
      default:
        break;
    }
  }
  return false;
}

}  // namespace platform
