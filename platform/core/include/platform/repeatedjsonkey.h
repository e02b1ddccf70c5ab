#pragma once

// Qt 5's JSON reader leaks the object or array that a repeated key replaces. Readers of outside JSON that
// go through QJsonDocument ask this first and refuse a text that repeats a key in any object (no peer of
// ours writes one). Whether a text is JSON at all is left to Qt's reader, which reads more than strict
// JSON (a byte-order mark, lone surrogate escapes, raw control bytes in strings, long integers): this
// only follows a text's structure and compares its keys as that reader does. The walk over the structure
// also serves the mending of texts for POCO's reader (strictjsonmend.h), with keys compared as that
// reader compares them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <forward_list>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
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

// Skips the string whose opening quote is just before `i` as readQtJsonString does, without its units.
inline size_t skipQtJsonString(std::string_view text, size_t i) {
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') return i + 1;
    i += c == '\\' ? 2 : 1;  // an escape's other characters are never a quote or a backslash
  }
  return text.size();
}

// The form in which keys are compared below: UTF-8, each unpaired surrogate of the units read as U+FFFD
// (as Qt reads a key with escapes when it compares it with one without). With `unpaired`, tells whether
// there was one.
inline std::string comparedForm(std::u16string_view units, bool* unpaired = nullptr) {
  std::string form;
  form.reserve(units.size() * 3);
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t ch = units[i];
    if (ch >= 0xD800 && ch <= 0xDFFF) {
      if (ch <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        ch = 0x10000 + ((ch - 0xD800) << 10) + (units[++i] - 0xDC00);
      } else {
        ch = 0xFFFD;
        if (unpaired) *unpaired = true;
      }
    }
    if (ch < 0x80) {
      form += static_cast<char>(ch);
    } else if (ch < 0x800) {
      form += static_cast<char>(0xC0 | (ch >> 6));
      form += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
      form += static_cast<char>(0xE0 | (ch >> 12));
      form += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
      form += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
      form += static_cast<char>(0xF0 | (ch >> 18));
      form += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
      form += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
      form += static_cast<char>(0x80 | (ch & 0x3F));
    }
  }
  return form;
}

// The hash of an object's keys. The keys come from outside: with a hash they could foresee, a text of
// keys that all fall into one bucket would make each insert compare with every key before it. So this
// is a polynomial over the key's bytes, seven to a coefficient, in a base drawn once per process, modulo
// the prime 2^61-1: two different keys of n bytes share a hash with a chance below n/2^61 when they were
// written without knowing the base.
class UnforeseeableKeyHash {
 public:
  size_t operator()(std::string_view key) const {
    const uint64_t base = drawnBase();
    uint64_t hash = 1;  // a leading coefficient, so that keys of different lengths differ
    size_t at = 0;
    for (; at + 8 <= key.size(); at += 7) {
      uint64_t chunk;
      std::memcpy(&chunk, key.data() + at, 8);
      add(hash, base, (chunk & kSevenBytes) | (uint64_t{7} << 56));
    }
    if (at < key.size()) {
      uint64_t chunk = 0;
      std::memcpy(&chunk, key.data() + at, key.size() - at);  // a short last chunk tells its length
      add(hash, base, chunk | (static_cast<uint64_t>(key.size() - at) << 56));
    }
    return static_cast<size_t>(hash);
  }

 private:
  static constexpr uint64_t kPrime = (uint64_t{1} << 61) - 1;
  static constexpr uint64_t kSevenBytes = (uint64_t{1} << 56) - 1;

  // hash := hash * base + chunk, modulo the prime (hash kept below 2^61 + 2^59).
  static void add(uint64_t& hash, uint64_t base, uint64_t chunk) {
    const unsigned __int128 product = static_cast<unsigned __int128>(hash) * base;
    uint64_t folded = (static_cast<uint64_t>(product) & kPrime) + static_cast<uint64_t>(product >> 61);
    folded = (folded & kPrime) + (folded >> 61) + chunk;
    hash = folded;
  }

  static uint64_t drawnBase() {
    static const uint64_t base = [] {
      std::random_device device;
      const uint64_t drawn = (static_cast<uint64_t>(device()) << 32) | device();
      return drawn % (kPrime - 2) + 2;
    }();
    return base;
  }
};

// The keys of one object as Qt's reader tells them apart. It keeps a key written without escapes as its
// bytes and one with escapes as UTF-16. Two keys of the first kind it compares as C strings of the same
// length (equal up to a NUL byte both hold at one place are one key), two of the second kind unit by
// unit, and one of each through UTF-8, reading an unpaired surrogate as U+FFFD. Here every key is
// compared in UTF-8 with unpaired surrogates read as U+FFFD: that also takes two different lone
// surrogates for one key, which Qt keeps apart, and refuses such an object (as with NUL bytes, on the
// safe side: no peer writes either). A key without escapes is compared as its bytes in the text (which
// outlives this): Qt reads a text only when those are UTF-8.
class QtJsonKeys {
 public:
  // Qt's reader refuses a text that nests deeper, and it refuses anything after the first value but
  // blanks: walking on past that value changes nothing.
  static constexpr size_t kNestingLimit = kQtJsonNestingLimit;
  static constexpr bool kFirstValueOnly = false;

  // False when the object already has this key, written without escapes as `raw`.
  bool insertRaw(std::string_view raw) {
    const size_t nul = raw.find('\0');
    if (nul != std::string_view::npos) {
      // What counts is the bytes up to the NUL and the length.
      std::string cut(raw.substr(0, nul + 1));
      cut += std::to_string(raw.size());
      if (!cutAtNul_.insert(std::move(cut)).second) return false;
    }
    return forms_.insert(raw).second;
  }

  // False when the object already has this key, written with escapes: `units` are its characters.
  bool insertEscaped(const std::u16string& units) {
    escapedForms_.push_front(comparedForm(units));
    return forms_.insert(escapedForms_.front()).second;
  }

 private:
  std::unordered_set<std::string_view, UnforeseeableKeyHash> forms_;
  std::forward_list<std::string> escapedForms_;  // what forms_ holds of keys with escapes
  std::unordered_set<std::string, UnforeseeableKeyHash> cutAtNul_;
};

// Walks a JSON text's structure and hands the keys of each object, in order, to a `Keys` of that object's
// own; true as soon as one of them answers that a key counts as a repeat. `Keys` has insertRaw(bytes) for
// a key without escapes and insertEscaped(units) for one with, and tells how far its reader reads: its
// kNestingLimit (a reader refusing deeper texts reads nothing beyond the bracket that goes too deep) and
// kFirstValueOnly (a reader that stops after the first value). It says nothing of whether the text is
// JSON. A plain scan without recursion, in time linear in the text; it keeps the keys of the objects open
// at the point it reads, so its memory grows with the text's keys.
template <class Keys>
bool walkFindsRepeatedKey(std::string_view text) {
  struct Level {
    bool object;
    bool keyNext;  // in an object: the next string names a member
  };
  std::vector<Level> levels;
  std::vector<Keys> keys;  // one per open object
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i++];
    switch (c) {
      case '{':
      case '[':
        if (levels.size() >= Keys::kNestingLimit) return false;
        levels.push_back({c == '{', c == '{'});
        if (c == '{') keys.emplace_back();
        break;
      case '}':
      case ']':
        if (levels.empty()) return false;  // the text ended before; the reader reads no further
        if (levels.back().object) keys.pop_back();
        levels.pop_back();
        if (Keys::kFirstValueOnly && levels.empty()) return false;
        break;
      case ',':
        if (!levels.empty() && levels.back().object) levels.back().keyNext = true;
        break;
      case '"':
        if (!levels.empty() && levels.back().keyNext) {
          levels.back().keyNext = false;
          size_t end = i;
          while (end < text.size() && text[end] != '"' && text[end] != '\\') ++end;
          if (end == text.size() || text[end] == '"') {
            if (!keys.back().insertRaw(text.substr(i, end - i))) return true;
            i = end + 1;
          } else {
            std::u16string key;
            i = readQtJsonString(text, i, &key);
            if (!keys.back().insertEscaped(key)) return true;
          }
        } else {
          if (Keys::kFirstValueOnly && levels.empty()) return false;  // a text: the first value holds no key
          i = skipQtJsonString(text, i);
        }
        break;
      case ' ':
      case '\t':
      case '\r':
      case '\n':
        break;
      default:
        if (Keys::kFirstValueOnly && levels.empty()) return false;  // a number or a literal
        break;
    }
  }
  return false;
}

}  // namespace detail

// True when the text repeats a key within one object, the keys compared as Qt's reader compares them: after
// unescaping ("a" and "\u0061" are one key; see QtJsonKeys). It says nothing of whether the text is JSON.
// A plain scan without recursion, in time linear in the text (see walkFindsRepeatedKey); it stops where
// Qt's reader stops for too deep a nesting.
inline bool jsonRepeatsAKey(std::string_view text) { return detail::walkFindsRepeatedKey<detail::QtJsonKeys>(text); }

}  // namespace platform
