#pragma once

namespace lumtest {

// A test program runs all its cases in one process; a case that runs over LUM_CASE_TIMEOUT seconds ends
// the program with a line naming it, where a hang would otherwise show only as the program's time-out.
void limitEachCase();

}  // namespace lumtest
