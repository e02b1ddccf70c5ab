#pragma once

#include "filetime.h"

#include <functional>
#include <vector>

namespace clockfix {

// Differences up to this many whole seconds are left alone.
constexpr int64_t kToleratedSeconds = 7200;

// Where the time comes from and what the clock is: the check itself knows no network and no system.
struct ClockCheckParts {
  std::vector<std::function<bool(FileTime&)>> httpsSources;  // asked in order until one answers
  std::function<bool(FileTime&)> timeServer;                 // asked only when none of them did
  std::function<FileTime()> now;
  std::function<int(FileTime)> setClock;  // 0 or the system's error number
};

// The program's exit code: -1 when no time came or the clock is off by at most the tolerated seconds;
// else what setting the clock gave.
int runClockCheck(const ClockCheckParts& parts);

// Whole seconds between two times (truncated).
int64_t secondsApart(FileTime a, FileTime b);

}  // namespace clockfix
