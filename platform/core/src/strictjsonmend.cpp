#include "platform/strictjsonmend.h"

#include <cstddef>
#include <cstdint>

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

}  // namespace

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
