// Linked into every program that the engine starts as its subprocess program (browserhelper, and a host
// whose own executable is named as that program). A sandboxed child cannot read the time zone files, so
// the time conversions go through the engine's sandbox, which asks the browser process; the program
// exports them so that they take the C library's place.
#include <time.h>

namespace sandbox {
struct tm* localtime_override(const time_t* timep);
struct tm* localtime64_override(const time_t* timep);
struct tm* localtime_r_override(const time_t* timep, struct tm* result);
struct tm* localtime64_r_override(const time_t* timep, struct tm* result);
}  // namespace sandbox

extern "C" {

__attribute__((visibility("default"))) struct tm* localtime(const time_t* timep) noexcept {
  return sandbox::localtime_override(timep);
}

__attribute__((visibility("default"))) struct tm* localtime64(const time_t* timep) {
  return sandbox::localtime64_override(timep);
}

__attribute__((visibility("default"))) struct tm* localtime_r(const time_t* timep, struct tm* result) noexcept {
  return sandbox::localtime_r_override(timep, result);
}

__attribute__((visibility("default"))) struct tm* localtime64_r(const time_t* timep, struct tm* result) {
  return sandbox::localtime64_r_override(timep, result);
}

}  // extern "C"
