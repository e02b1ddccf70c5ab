// The system-utility unit: text conversions, GUIDs, splitting and parsing, URL and Base64 coding,
// digests and the byte scrambling.

#include "sysutil.h"

#include "sysutil_internal.h"
#include "platform/textconv.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>
#include <Poco/UUIDGenerator.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace sysutil {
namespace {

// The first 16 characters are the hexadecimal digits of digests, the 64 from index 16 on the Base64
// alphabet.
const char kAlphabet[] = "0123456789abcdefABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Six-bit values of the character codes 43 ('+') to 122 ('z'); -1 marks every other code.
const signed char kBase64Values[80] = {
    62, -1, -1, -1, 63,                                          // + , - . /
    52, 53, 54, 55, 56, 57, 58, 59, 60, 61,                      // 0-9
    -1, -1, -1, -1, -1, -1, -1,                                  // : ; < = > ? @
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,          // A-M
    13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,          // N-Z
    -1, -1, -1, -1, -1, -1,                                      // [ \ ] ^ _ `
    26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38,          // a-m
    39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51,          // n-z
};

// Looks the character up in the table offset by 43. '=' and anything outside '+'..'z' give -1. For
// example, 'a' (97) reads index 54, which holds 26.
int base64Value(char c) {
  int code = static_cast<unsigned char>(c);
  if (code < 43 || code > 122) return -1;
  return kBase64Values[code - 43];
}

}  // namespace

using namespace detail;

// ---- Text conversions ----

std::wstring utf8ToWide(const std::string& utf8) { return platform::untilNul(platform::utf8ToWide(utf8)); }

std::string wideToUtf8(const std::wstring& text) { return platform::wideToUtf8(text); }

std::string ansiToUtf8(const std::string& ansi) { return platform::untilNul(platform::localToUtf8(ansi)); }

// Reads the input as UTF-8, like utf8ToWide but without the untilNul step.
std::wstring ansiToWide(const std::string& ansi) { return platform::utf8ToWide(ansi); }

std::string utf8ToAnsi(const std::string& utf8) { return platform::untilNul(platform::utf8ToLocal(utf8)); }

// The "chs" texts are converted as UTF-8 here.
std::wstring chsToWide(const std::string& chs) { return platform::untilNul(platform::utf8ToWide(chs)); }

std::string wideToChs(const std::wstring& text) { return platform::untilNul(platform::wideToUtf8(text)); }

std::string chsToUtf8(const std::string& chs) { return wideToUtf8(chsToWide(chs)); }

std::string utf8ToChs(const std::string& utf8) {
  // Invalid UTF-8 throws instead of converting.
  if (!platform::isValidUtf8(utf8)) throw std::range_error("bad conversion");
  return wideToChs(platform::utf8ToWide(utf8));
}

// ---- GUIDs ----

namespace {

// Copies a random UUID's 16 bytes. Any exception from the generator becomes false.
bool newGuidBytes(unsigned char bytes[16]) {
  try {
    Poco::UUID uuid = Poco::UUIDGenerator::defaultGenerator().createRandom();
    uuid.copyTo(reinterpret_cast<char*>(bytes));
    return true;
  } catch (...) {
    return false;
  }
}

std::string formatGuidBytes(const unsigned char b[16], const char* format) {
  // Reads bytes 0-3 big-endian as data1 and bytes 4-5 and 6-7 as data2 and data3; the last 8 bytes
  // are printed one at a time. Bytes 00 11 22 33 give data1 0x00112233.
  unsigned long data1 = (static_cast<unsigned long>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
  unsigned data2 = (b[4] << 8) | b[5];
  unsigned data3 = (b[6] << 8) | b[7];
  char buffer[260];
  std::snprintf(buffer, sizeof buffer, format, data1, data2, data3, b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  return buffer;
}

}  // namespace

std::wstring formatGuid() {
  unsigned char bytes[16];
  if (!newGuidBytes(bytes)) return std::wstring();
  // Braced and hyphenated, e.g. {00112233-4455-6677-8899-AABBCCDDEEFF}; empty on failure.
  return wide(formatGuidBytes(bytes, "{%08lX-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}"));
}

std::string newGuidHex() {
  unsigned char bytes[16];
  if (!newGuidBytes(bytes)) {
    std::cerr << "create guid error\n";
    return std::string();
  }
  // The same 32 hex digits without braces or hyphens; a failure is written to stderr.
  return formatGuidBytes(bytes, "%08lX%04X%04x%02X%02X%02X%02X%02X%02X%02X%02X");
}

namespace {

// An empty delimiter returns the whole text as one piece. Empty pieces between delimiters are
// kept, but a trailing delimiter adds no last piece: "a,,b," split on "," gives a, empty, b. Empty
// text gives nothing.
template <typename Text>
std::vector<Text> splitText(const Text& text, const Text& delimiter) {
  std::vector<Text> pieces;
  if (delimiter.empty()) {
    if (!text.empty()) pieces.push_back(text);
    return pieces;
  }
  size_t start = 0;
  for (size_t at = text.find(delimiter); at != Text::npos; at = text.find(delimiter, start)) {
    pieces.push_back(text.substr(start, at - start));
    start = at + delimiter.size();
  }
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace

std::vector<std::string> splitString(const std::string& text, const std::string& delimiter) {
  return splitText(text, delimiter);
}

std::vector<std::wstring> splitWideString(const std::wstring& text, const std::wstring& delimiter) {
  return splitText(text, delimiter);
}

unsigned parseUnsigned(const std::string& text) {
  std::istringstream in(text);
  // Leading whitespace is skipped. Text that doesn't start with a number yields 0.
  unsigned value = 0;
  in >> value;
  return value;
}

uint64_t parseUnsigned64(const std::string& text) {
  std::istringstream in(text);
  uint64_t value = 0;
  in >> value;
  return value;
}

std::string intToString(int value) { return std::to_string(value); }

int hexDigitValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return -1;
}

// Only the low four bits are used, so any int maps to a digit.
char hexDigitChar(int value) { return "0123456789ABCDEF"[value & 15]; }

// Letters, digits and -_.~ pass through, a space becomes '+', and every other byte becomes %XX in
// uppercase: "a b/" gives "a+b%2F". The c < 128 test keeps isalnum to ASCII.
std::string urlEncode(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (std::isalnum(c) && c < 128) {
      out += static_cast<char>(c);
    } else if (c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hexDigitChar(c >> 4);
      out += hexDigitChar(c & 15);
    }
  }
  return out;
}

std::string urlDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // A '%' without two characters after it empties the whole result, while a '%' followed by
      // non-hex characters is kept and decoding goes on. "a%2Fb+c" gives "a/b c".
      if (i + 2 >= text.size()) return std::string();
      int high = hexDigitValue(text[i + 1]);
      int low = hexDigitValue(text[i + 2]);
      if (high < 0 || low < 0) {
        out += c;  // not an escape: kept as it stands
        continue;
      }
      out += static_cast<char>((high << 4) | low);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Writes four characters for each three bytes and pads a short last group with '='. "Ma" (0x4D
// 0x61) becomes "TWE=". The +16 skips the hex digits at the front of kAlphabet. out needs room for
// the NUL. Returns the length without the NUL, or -1 when capacity runs out.
int base64Encode(const unsigned char* bytes, size_t length, char* out, size_t capacity) {
  size_t written = 0;
  for (size_t i = 0; i < length; i += 3) {
    size_t real = length - i < 3 ? length - i : 3;
    unsigned b0 = bytes[i];
    unsigned b1 = real > 1 ? bytes[i + 1] : 0;
    unsigned b2 = real > 2 ? bytes[i + 2] : 0;
    if (!(written + 4 < capacity)) return -1;
    out[written++] = kAlphabet[16 + (b0 >> 2)];
    out[written++] = kAlphabet[16 + (((b0 & 3) << 4) | (b1 >> 4))];
    out[written++] = real > 1 ? kAlphabet[16 + (((b1 & 15) << 2) | (b2 >> 6))] : '=';
    out[written++] = real > 2 ? kAlphabet[16 + (b2 & 63)] : '=';
  }
  if (!(written + 1 < capacity)) return -1;
  out[written] = '\0';
  return static_cast<int>(written);
}

// Skips every character without a six-bit value, including '=' and whitespace, and gathers four
// values per group. A last group of 2 or 3 values writes 1 or 2 bytes: "TWE=" yields 'M', 'a'. The
// output is NUL-terminated, and the count leaves the NUL out.
int base64Decode(const char* text, unsigned char* out, size_t capacity) {
  long written = 0;
  const char* p = text;
  while (*p) {
    int slots[4] = {0, 0, 0, 0};
    int taken = 0;
    while (taken < 4) {
      while (*p && base64Value(*p) < 0) ++p;
      if (!*p) break;
      slots[taken++] = base64Value(*p++);
    }
    // A group of n slots writes n - 1 bytes. (Counting one slot fewer after a closing '=' would let the
    // last group write one byte past the buffer.)
    if (!(written - 1 + taken <= static_cast<long>(capacity))) return -1;
    if (taken >= 2) out[written++] = static_cast<unsigned char>((slots[0] << 2) | (slots[1] >> 4));
    if (taken >= 3) out[written++] = static_cast<unsigned char>(((slots[1] & 15) << 4) | (slots[2] >> 2));
    if (taken >= 4) out[written++] = static_cast<unsigned char>(((slots[2] & 3) << 6) | slots[3]);
  }
  if (!(written + 1 < static_cast<long>(capacity))) return -1;
  out[written] = 0;
  return static_cast<int>(written);
}

int base64EncodeString(const std::string& bytes, std::string& text) {
  if (bytes.empty()) return 1;
  // Four characters per 3-byte group, plus 2 for the NUL and base64Encode's strict capacity test.
  // Empty input returns 1, like a failure; 0 means success.
  std::vector<char> buffer((bytes.size() + 2) / 3 * 4 + 2);
  int written = base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), buffer.data(),
                             buffer.size());
  if (written < 0) return 1;
  text.assign(buffer.data(), static_cast<size_t>(written));
  return 0;
}

int base64DecodeString(const std::string& text, std::string& bytes) {
  // The decoded bytes never outnumber the characters, so text.size() + 1 leaves room for the NUL.
  // Zero decoded bytes also returns 1.
  std::vector<unsigned char> buffer(text.size() + 1);
  std::string terminated = platform::untilNul(text);
  int written = base64Decode(terminated.c_str(), buffer.data(), buffer.size());
  if (written <= 0) return 1;
  bytes.assign(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(written));
  return 0;
}

// '=' counts as Base64 here, although base64Value rejects it.
bool isNotBase64Char(char c) { return c != '=' && base64Value(c) < 0; }

std::string md5HexOfBuffer(const void* data, size_t length) {
  // A null pointer gives an empty string.
  if (!data) return std::string();
  Poco::MD5Engine engine;
  engine.update(data, static_cast<unsigned>(length));
  return Poco::DigestEngine::digestToHex(engine.digest());
}

std::string md5HexOfStream(std::ifstream& stream) {
  if (stream.fail()) return std::string();
  Poco::MD5Engine engine;
  char block[1024];
  // The gcount test also hashes the short last block, where read fails but some bytes arrived. The
  // stream is closed before the return.
  while (stream.read(block, sizeof block) || stream.gcount() > 0) {
    engine.update(block, static_cast<unsigned>(stream.gcount()));
  }
  stream.close();
  return Poco::DigestEngine::digestToHex(engine.digest());
}

// XORs each byte with key and then swaps its nibbles; with key 0x0F, 0x12 becomes 0x1D and then
// 0xD1.
void scrambleBytes(unsigned char* bytes, size_t length, unsigned char key) {
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i] ^ key);
    bytes[i] = static_cast<unsigned char>((c << 4) | (c >> 4));
  }
}

// Undoes scrambleBytes in reverse order, swapping the nibbles before the XOR: 0xD1 becomes 0x1D
// and then 0x12 with key 0x0F.
void unscrambleBytes(unsigned char* bytes, size_t length, unsigned char key) {
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>((bytes[i] << 4) | (bytes[i] >> 4));
    bytes[i] = static_cast<unsigned char>(c ^ key);
  }
}

}  // namespace sysutil
