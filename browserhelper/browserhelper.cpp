#include "cefengine/enginechild.h"
#include "platform/startmarks.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !defined(__SANITIZE_ADDRESS__)
#define __SANITIZE_ADDRESS__ 1
#endif
#endif

#ifdef __SANITIZE_ADDRESS__
// A sanitizer build: the engine's children run only the engine's own code, which carries no checks, and
// the stack the sanitizer records at each of its allocations and frees there costs a good part of a page's
// processor time and names nothing of ours. Options given in ASAN_OPTIONS still come after these.
extern "C" const char* __asan_default_options() { return "malloc_context_size=0"; }
#endif

int main() {
  platform::markStart("helper-main");
  cefstandin::RunWatchedEngineChild();
  return 0;
}
