#pragma once

namespace lumtest {

// A test program runs all its cases in one process; a case that runs over LUM_CASE_TIMEOUT seconds ends
// the program with a line naming it, where a hang would otherwise show only as the program's time-out.
// A program with a known ctest limit (LUM_TEST_TIME_LIMIT_S, the engine programs) also ends shortly
// before it, naming the case that runs or saying that none does (start or shutdown). Either way the
// program's descendants and the stacks of its threads are printed first (threadstacks.h).
void limitEachCase();

}  // namespace lumtest
