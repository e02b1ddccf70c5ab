/*
 * Parses Content-Length values as HTTP writes them and judges what a message's fields say
 * together: readContentLength trims blanks and takes decimal digits within int64,
 * sameContentLength compares by value when both read and by trimmed text otherwise, and
 * contentLengthFieldsOf checks every Content-Length field against the first.
 */
#include "platform/contentlength.h"

#include <Poco/Ascii.h>
#include <Poco/String.h>

#include <climits>

namespace platform {

namespace {

bool isFieldBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool readContentLength(const std::string& text, int64_t& length) {
  size_t from = 0;
  size_t to = text.size();
  while (from < to && isFieldBlank(text[from])) ++from;
  while (to > from && isFieldBlank(text[to - 1])) --to;
  if (from == to) return false;
  int64_t value = 0;
  for (size_t i = from; i < to; ++i) {
    if (!Poco::Ascii::isDigit(text[i])) return false;
    const int digit = text[i] - '0';
    // Stops before value * 10 + digit passes INT64_MAX: with value 922337203685477580, digit 8
    // fails while 7 still fits.
    if (value > (INT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  length = value;
  return true;
}

bool sameContentLength(const std::string& a, const std::string& b) {
  int64_t first = 0;
  int64_t second = 0;
  if (readContentLength(a, first) && readContentLength(b, second)) return first == second;
  return Poco::trim(a) == Poco::trim(b);
}

ContentLengthFields contentLengthFieldsOf(const Poco::Net::HTTPMessage& message) {
  ContentLengthFields fields;
  const std::string* first = nullptr;
  for (const auto& [name, value] : message) {
    // Field names match without regard to case.
    if (Poco::icompare(name, Poco::Net::HTTPMessage::CONTENT_LENGTH) != 0) continue;
    if (!first) {
      first = &value;
    } else if (!sameContentLength(value, *first)) {
      fields.kind = ContentLengthFields::Kind::kConflicting;
      return fields;
    }
  }
  // No Content-Length field leaves kind kNone and length -1.
  if (!first) return fields;
  fields.kind = readContentLength(*first, fields.length) ? ContentLengthFields::Kind::kLength
                                                        : ContentLengthFields::Kind::kNoLength;
  return fields;
}

}  // namespace platform
