#pragma once

#include <cstdint>
#include <string>

// Times as the clock check handles them: 100-nanosecond units since 1601-01-01 00:00 UTC, the count the
// comparison and the threshold are defined on.
namespace clockfix {

using FileTime = int64_t;

constexpr FileTime kFileTimeUnitsPerSecond = 10000000;

FileTime fileTimeFromUnixMicroseconds(int64_t microseconds);
int64_t unixMicrosecondsFromFileTime(FileTime fileTime);

// A time protocol answer (seconds since 1900-01-01 00:00 UTC, 32 bits). The count wraps in February 2036;
// an answer with the high bit clear lies after the wrap, since before it such values would be 1900 to 1968.
FileTime fileTimeFromTimeProtocol(uint32_t secondsSince1900);

// Parses the Date header of an HTTP answer (the formats HTTP allows: RFC 1123, RFC 850, asctime);
// false when the text is no valid date.
bool fileTimeFromHttpDate(const std::string& text, FileTime& fileTime);

// "YYYY-MM-DD hh:mm:ss UTC".
std::string formatFileTime(FileTime fileTime);

}  // namespace clockfix
