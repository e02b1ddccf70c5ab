#include "filetime.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The Date header of a web host's answer, read as the clock check reads it: any bytes, never a crash,
// and a time that was read can be shown.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  clockfix::FileTime time = 0;
  if (clockfix::fileTimeFromHttpDate(text, time)) {
    const std::string shown = clockfix::formatFileTime(time);
    if (shown.empty()) __builtin_trap();
  }
  return 0;
}
