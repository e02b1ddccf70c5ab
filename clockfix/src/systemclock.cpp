/*
 * Reads and sets the real-time clock through clock_gettime and clock_settime, converting with the
 * FileTime helpers.
 */
#include "systemclock.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace clockfix {

FileTime currentSystemTime() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Truncated to whole milliseconds: tv_nsec 123456789 adds 123 ms.
  const int64_t milliseconds = int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  return fileTimeFromUnixMicroseconds(milliseconds * 1000);
}

int setSystemClock(FileTime time, bool reportOnly) {
  if (reportOnly) {
    std::printf("clock would be set to %s (report only)\n", formatFileTime(time).c_str());
    return 0;
  }
  const int64_t microseconds = unixMicrosecondsFromFileTime(time);
  timespec target{};
  target.tv_sec = static_cast<time_t>(microseconds / 1000000);
  target.tv_nsec = static_cast<long>((microseconds % 1000000) * 1000);
  // Times before 1970 leave a negative remainder: -1.5 s becomes tv_sec -2 and tv_nsec 500000000.
  if (target.tv_nsec < 0) {
    target.tv_nsec += 1000000000;
    target.tv_sec -= 1;
  }
  if (::clock_settime(CLOCK_REALTIME, &target) != 0) return errno;
  std::printf("clock set to %s\n", formatFileTime(time).c_str());
  return 0;
}

}  // namespace clockfix
