/*
 * Takes the time from the first HTTPS source that answers, else from the time server, and sets the
 * clock only when it is off by more than kToleratedSeconds whole seconds.
 */
#include "clockcheck.h"

namespace clockfix {

int64_t secondsApart(FileTime a, FileTime b) { return (a > b ? a - b : b - a) / kFileTimeUnitsPerSecond; }

int runClockCheck(const ClockCheckParts& parts) {
  FileTime obtained = 0;
  bool found = false;
  for (const auto& source : parts.httpsSources) {
    if (source(obtained)) {
      found = true;
      break;
    }
  }
  if (!found && parts.timeServer) found = parts.timeServer(obtained);
  if (!found) return -1;
  if (secondsApart(obtained, parts.now()) <= kToleratedSeconds) return -1;
  return parts.setClock(obtained);
}

}  // namespace clockfix
