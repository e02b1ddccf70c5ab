/*
 * Converts FileTime to and from Unix microseconds, time protocol seconds and HTTP dates, using the
 * fixed offsets of 1970 and 1900 from 1601. Poco does the parsing and the formatting.
 */
#include "filetime.h"

#include <Poco/DateTime.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/DateTimeParser.h>
#include <Poco/Timestamp.h>

namespace clockfix {
namespace {

// Seconds from 1601-01-01 to 1970-01-01 and to 1900-01-01.
constexpr int64_t kUnixEpochSeconds = 11644473600LL;
constexpr int64_t k1900Seconds = 9435484800LL;

}  // namespace

FileTime fileTimeFromUnixMicroseconds(int64_t microseconds) {
  // One microsecond is 10 units: 1704067200 s after 1970 gives (1704067200 + 11644473600) × 10^7.
  return microseconds * 10 + kUnixEpochSeconds * kFileTimeUnitsPerSecond;
}

int64_t unixMicrosecondsFromFileTime(FileTime fileTime) {
  return (fileTime - kUnixEpochSeconds * kFileTimeUnitsPerSecond) / 10;
}

FileTime fileTimeFromTimeProtocol(uint32_t secondsSince1900) {
  int64_t seconds = secondsSince1900;
  // An answer of 0 becomes 2^32 s after 1900, while 0x80000000 is left as it is and falls in 1968.
  if ((secondsSince1900 & 0x80000000u) == 0) seconds += int64_t(1) << 32;
  return (seconds + k1900Seconds) * kFileTimeUnitsPerSecond;
}

bool fileTimeFromHttpDate(const std::string& text, FileTime& fileTime) {
  Poco::DateTime parsed;
  int zone = 0;
  if (!Poco::DateTimeParser::tryParse(text, parsed, zone)) return false;
  // makeUTC shifts the time by the zone offset, so 02:00:00 +0200 becomes 00:00:00 UTC.
  parsed.makeUTC(zone);
  fileTime = fileTimeFromUnixMicroseconds(parsed.timestamp().epochMicroseconds());
  return true;
}

std::string formatFileTime(FileTime fileTime) {
  Poco::Timestamp stamp(unixMicrosecondsFromFileTime(fileTime));
  return Poco::DateTimeFormatter::format(stamp, "%Y-%m-%d %H:%M:%S UTC");
}

}  // namespace clockfix
