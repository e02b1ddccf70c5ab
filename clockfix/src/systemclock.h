#pragma once

#include "filetime.h"

namespace clockfix {

// The system clock now (UTC, to the millisecond).
FileTime currentSystemTime();

// Sets the system clock; returns 0 or the system's error number (EPERM without the right to set it).
// Report only: prints the time it would set and returns 0, leaving the clock alone.
int setSystemClock(FileTime time, bool reportOnly);

}  // namespace clockfix
