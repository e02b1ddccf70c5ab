#pragma once

namespace lumtest {

// A test program runs all its cases in one process. So that a case still starts as it did in a process of
// its own, each case gets a fresh home folder below the program's (HOME and the XDG folders point there
// while it runs; the folders stay until the program ends, for whatever a case left running), and a case
// that runs over LUM_CASE_TIMEOUT seconds ends the program with a line naming it. Call after isolateHome().
void runEachCaseApart();

}  // namespace lumtest
