/*
 * Converts text between UTF-8, UTF-16 and wide strings, treating each wchar_t as one code point.
 * decodeUtf8 and decodeUtf16 each read one code point at an index and move the index past what
 * they consumed. appendUtf8 and appendUtf16 write one code point, so every conversion is a loop of
 * one decode and one append. Malformed input, surrogates and values above U+10FFFF all come out as
 * U+FFFD rather than failing. isValidUtf8 walks the text with wellFormedUtf8Length, and
 * localToUtf8 uses it to return valid input untouched.
 */
#include "platform/textconv.h"

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

bool isScalarValue(char32_t c) { return c <= 0x10FFFF && !isSurrogate(c); }

// Decodes one code point starting at bytes[i] and advances i past it. A malformed sequence yields
// U+FFFD and advances past its maximal subpart (the longest prefix that could start a valid sequence).
char32_t decodeUtf8(const std::string& bytes, size_t& i) {
  const auto byteAt = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  unsigned char lead = byteAt(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  size_t length = 0;
  char32_t value = 0;
  // The second byte's range is narrowed per lead byte. E0 needs A0..BF (no overlong forms), ED
  // needs 80..9F (no surrogates), F0 needs 90..BF (no overlong forms) and F4 needs 80..8F (nothing
  // above U+10FFFF).
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // A lone continuation byte (80..BF), C0, C1 or F5..FF is one bad byte, replaced by U+FFFD.
    ++i;
    return kReplacement;
  }
  size_t k = 1;
  // Example: E4 B8 AD builds value 4, then 0x138, then 0x4E2D.
  for (; k < length; ++k) {
    if (i + k >= bytes.size()) break;
    unsigned char next = byteAt(i + k);
    unsigned char min = k == 1 ? low : 0x80;
    unsigned char max = k == 1 ? high : 0xBF;
    if (next < min || next > max) break;
    value = (value << 6) | (next & 0x3F);
  }
  if (k < length) {
    // Only the bytes that fit are skipped. For E4 B8 41, i moves 2, and 41 is decoded next as 'A'.
    i += k;
    return kReplacement;
  }
  i += length;
  return value;
}

void appendUtf16(std::u16string& out, char32_t c) {
  // Surrogates and values past U+10FFFF become U+FFFD before encoding.
  if (!isScalarValue(c)) c = kReplacement;
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    // Example: U+1F600 leaves 0xF600 after the subtraction, which splits into D83D and DE00.
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

char32_t decodeUtf16(const std::u16string& units, size_t& i) {
  char32_t c = units[i++];
  if (c >= 0xD800 && c <= 0xDBFF) {
    if (i < units.size() && units[i] >= 0xDC00 && units[i] <= 0xDFFF) {
      char32_t low = units[i++];
      return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    }
    // An unpaired high surrogate consumes only itself. The unit after it is decoded on the next
    // call.
    return kReplacement;
  }
  if (c >= 0xDC00 && c <= 0xDFFF) return kReplacement;
  return c;
}

template <typename T>
T cutAtNul(const T& text) {
  // Returns a copy up to the first NUL, or the whole text when there is no NUL.
  auto pos = text.find(typename T::value_type(0));
  return pos == T::npos ? text : text.substr(0, pos);
}

}  // namespace

void appendUtf8(std::string& out, char32_t c) {
  // This is the same replacement as in appendUtf16, so invalid code points never reach the output.
  if (!isScalarValue(c)) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::wstring utf8ToWide(const std::string& utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) out.push_back(static_cast<wchar_t>(decodeUtf8(utf8, i)));
  return out;
}

std::string wideToUtf8(const std::wstring& wide) {
  std::string out;
  out.reserve(wide.size());
  // Casting through the unsigned type keeps a negative wchar_t from sign-extending into a huge
  // value. Such values still end up as U+FFFD.
  for (wchar_t c : wide) appendUtf8(out, static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(c)));
  return out;
}

std::u16string utf8ToUtf16(const std::string& utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) appendUtf16(out, decodeUtf8(utf8, i));
  return out;
}

std::string utf16ToUtf8(const std::u16string& utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size();) appendUtf8(out, decodeUtf16(utf16, i));
  return out;
}

std::wstring utf16ToWide(const std::u16string& utf16) {
  std::wstring out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size();) out.push_back(static_cast<wchar_t>(decodeUtf16(utf16, i)));
  return out;
}

std::u16string wideToUtf16(const std::wstring& wide) {
  std::u16string out;
  out.reserve(wide.size());
  for (wchar_t c : wide) appendUtf16(out, static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(c)));
  return out;
}

std::string localToUtf8(const std::string& local) {
  // Valid input is returned as it is. Otherwise each malformed part becomes U+FFFD and every
  // well-formed sequence is re-encoded to the same bytes.
  if (isValidUtf8(local)) return local;
  std::string out;
  out.reserve(local.size());
  for (size_t i = 0; i < local.size();) appendUtf8(out, decodeUtf8(local, i));
  return out;
}

// This returns exactly what localToUtf8 does, so the same repair applies in both directions.
std::string utf8ToLocal(const std::string& utf8) { return localToUtf8(utf8); }

// Returns the byte length of the well-formed sequence at at, or 0 at the end or on malformed
// bytes.
size_t wellFormedUtf8Length(const std::string& bytes, size_t at) {
  if (at >= bytes.size()) return 0;
  size_t next = at;
  const char32_t c = decodeUtf8(bytes, next);
  // A genuine U+FFFD is encoded as EF BF BD.
  if (c == kReplacement && (next - at != 3 || bytes.compare(at, 3, "\xEF\xBF\xBD") != 0)) return 0;
  // decodeUtf8 returns U+FFFD both for bad input and for a real encoded U+FFFD. That is why the
  // check above runs before the length is trusted.
  return next - at;
}

bool isValidUtf8(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const size_t length = wellFormedUtf8Length(bytes, i);
    // An empty string counts as valid. The first malformed sequence ends the walk with false.
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string untilNul(const std::string& text) { return cutAtNul(text); }
std::wstring untilNul(const std::wstring& text) { return cutAtNul(text); }

}  // namespace platform
