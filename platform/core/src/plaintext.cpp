/*
 * Small text helpers for C strings, ASCII-only case folding, whitespace trimming and printf-style
 * formatting into a std::string.
 */
#include "platform/plaintext.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace platform {

std::string textOrEmpty(const char* text) { return text ? std::string(text) : std::string(); }

bool equalsIgnoringAsciiCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // Bytes go through unsigned char because std::tolower is undefined for negative values
           // other than EOF.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string trimmed(const std::string& text) {
  size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return std::string();
  size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(start, end - start + 1);
}

std::string formatText(const char* format, std::va_list arguments) {
  std::va_list measure;
  // vsnprintf consumes a va_list, so the length is measured on a copy and arguments stays usable
  // for the second pass. A length of 0, or an encoding error, gives an empty string.
  va_copy(measure, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) return std::string();
  std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, arguments);
  return std::string(text.data(), static_cast<size_t>(length));
}

}  // namespace platform
