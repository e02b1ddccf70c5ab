#pragma once
// The classroom window starts the process's tracking logger and leaves it running, as the program does:
// what is still pending is written when the process ends, by the logger's exit hook. In a test program that
// is after the test main has removed the home, so the hook would make the batch folder anew below the
// removed home and the channel's named objects in the runtime folder's fallback below TMPDIR, where
// nothing removes them. A program that makes the window ends the logger once its cases are over, while
// the home is still there.

#include "dotlog.h"
#include "testenvironment.h"

namespace lumtest {

// Returns true, so that a test source can call it to initialise a constant at namespace scope.
inline bool endTrackingWithTheCases() {
  atTestsEnd([] { dotLogUninit(); });
  return true;
}

}  // namespace lumtest
