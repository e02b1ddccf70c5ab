// The system-utility unit: clock readings and calendar times.

#include "sysutil.h"

#include <ctime>
#include <sys/time.h>

namespace sysutil {

// ---- Time ----

uint64_t currentTimeMillis() {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  // Wall-clock milliseconds since the Unix epoch, so this follows changes to the system clock.
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_usec / 1000);
}

uint64_t systemTimeToUnixMillis(SystemTime time) {
  // A zero year means the current UTC time is filled in first.
  if (time.wYear == 0) {
    timeval now{};
    ::gettimeofday(&now, nullptr);
    std::tm utc{};
    time_t seconds = now.tv_sec;
    ::gmtime_r(&seconds, &utc);
    time.wYear = static_cast<uint16_t>(utc.tm_year + 1900);
    time.wMonth = static_cast<uint16_t>(utc.tm_mon + 1);
    time.wDay = static_cast<uint16_t>(utc.tm_mday);
    time.wHour = static_cast<uint16_t>(utc.tm_hour);
    time.wMinute = static_cast<uint16_t>(utc.tm_min);
    time.wSecond = static_cast<uint16_t>(utc.tm_sec);
    time.wMilliseconds = static_cast<uint16_t>(now.tv_usec / 1000);
  }
  std::tm calendar{};
  calendar.tm_year = time.wYear - 1900;
  calendar.tm_mon = time.wMonth - 1;
  calendar.tm_mday = time.wDay;
  calendar.tm_hour = time.wHour;
  calendar.tm_min = time.wMinute;
  calendar.tm_sec = time.wSecond;
  // timegm reads the fields as UTC, so 1970-01-02 00:00:00.500 gives 86400500.
  time_t seconds = ::timegm(&calendar);
  return static_cast<uint64_t>(seconds) * 1000 + time.wMilliseconds;
}

std::string formatLocalTime(const char* pattern) {
  time_t now = ::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // Uses the local time zone; the formatted text must fit in 63 characters plus the NUL.
  char buffer[64] = {};
  std::strftime(buffer, sizeof buffer, pattern, &local);
  return buffer;
}

}  // namespace sysutil
