#include "platform/strictjsonmend.h"

#include "platform/repeatedjsonkey.h"

#include <cstddef>
#include <cstdint>
#include <forward_list>
#include <string>
#include <unordered_map>

namespace platform {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kReplacementEscape = "\\ufffd";
constexpr size_t kEscapeLength = 6;  // \uXXXX

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The unit of the \uXXXX escape at text[at], or -1 when there is none there.
int32_t escapedUnit(std::string_view text, size_t at) {
  if (at + kEscapeLength > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  int32_t unit = 0;
  for (size_t i = at + 2; i < at + kEscapeLength; ++i) {
    const int digit = hexDigit(text[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool isHighSurrogate(int32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(int32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The keys of one object as POCO's reader tells them apart in the mended text (the walk reads a key's
// characters as that reader does in a text it reads): by their UTF-8 once unescaped, up to the first NUL (it keeps keys as C strings: "a\u0000b" is "a"), each unpaired surrogate
// read as the U+FFFD the mending writes for it. Two keys that meet count as joined by the mending only
// where one of them holds such a surrogate before its NUL; else the text itself repeats the key.
class MendedJsonKeys {
 public:
  static constexpr size_t kNestingLimit = SIZE_MAX;  // POCO's reader refuses deep texts itself
  static constexpr bool kFirstValueOnly = true;

  // False when the key joins one the object has already.
  bool insertRaw(std::string_view raw) { return insert(raw.substr(0, raw.find('\0')), false); }
  bool insertEscaped(const std::u16string& units) {
    bool unpaired = false;
    escapedForms_.push_front(
        detail::comparedForm(std::u16string_view(units).substr(0, units.find(u'\0')), &unpaired));
    return insert(escapedForms_.front(), unpaired);
  }

 private:
  bool insert(std::string_view form, bool mended) {
    const auto [known, added] = forms_.emplace(form, mended);
    return added || !(mended || known->second);
  }

  // Each form, and whether a key of it was mended (a repeat among keys that were not is no matter here).
  std::unordered_map<std::string_view, bool, detail::UnforeseeableKeyHash> forms_;
  std::forward_list<std::string> escapedForms_;  // what forms_ holds of keys with escapes
};

}  // namespace

bool mendingJoinsKeys(std::string_view text) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  return detail::walkFindsRepeatedKey<MendedJsonKeys>(text);
}

std::optional<std::string> mendedForStrictJson(std::string_view text) {
  std::optional<std::string> mended;
  size_t copied = 0;  // text before this is in mended
  size_t i = 0;
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    mended.emplace();
    mended->reserve(text.size());
    copied = i = kByteOrderMark.size();
  }
  bool inString = false;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      inString = !inString;
      ++i;
      continue;
    }
    if (!inString || c != '\\') {
      ++i;
      continue;
    }
    const int32_t unit = escapedUnit(text, i);
    if (unit < 0) {
      i += 2;  // any other escape (a broken one stays for the reader to refuse)
      continue;
    }
    if (isHighSurrogate(unit) && isLowSurrogate(escapedUnit(text, i + kEscapeLength))) {
      i += 2 * kEscapeLength;
      continue;
    }
    if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      if (!mended) {
        mended.emplace();
        mended->reserve(text.size());
      }
      mended->append(text, copied, i - copied);
      mended->append(kReplacementEscape);
      copied = i + kEscapeLength;
    }
    i += kEscapeLength;
  }
  if (mended) mended->append(text, copied, std::string_view::npos);
  return mended;
}

}  // namespace platform
