// liblum_systemlibrarieskept.so: the sanitizer build's test environment preloads it into every program the
// tests run (cmake/LumTesting.cmake), the test programs and what they start.
//
// The leak check reads, at a program's end, every block that nothing in the program's memory points at
// any more. A system library that keeps a block in a static of its own for the whole process points at it
// from its own data, which the check reads only while the library is loaded. Mesa's OpenGL driver keeps
// such blocks (on AMD processors what it learns of the processor's caches, made once as the first window
// shows; where a window draws, some of its state) and is unloaded while the program runs: right after the
// first window probed it, or when its display closes. Its blocks then read as leaks "from <unknown
// module>". So this library stands before the C library's dlclose and marks every system library closed
// there (one under /usr or /lib) as never to be unloaded: its statics stay where the check reads them
// until the process ends. The handle is closed as always otherwise. Libraries of the build's own unload as
// before, so a block one of ours keeps past its own unloading is still a leak, as is any block of ours
// that nothing points at. No sanitizer runtime of its own: any program can preload it.
#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace {

using DlcloseFunction = int (*)(void*);

// The C library's dlclose: whatever comes after this library (in a sanitizer build's program its runtime
// stands in front and calls this one).
DlcloseFunction nextDlclose() {
  static const DlcloseFunction next = reinterpret_cast<DlcloseFunction>(::dlsym(RTLD_NEXT, "dlclose"));
  return next;
}

bool startsWith(const char* path, const char* folder) { return std::strncmp(path, folder, std::strlen(folder)) == 0; }

// One of the system's libraries, not one of the build's (which lie in its bin/ or a test's folder).
bool isSystemLibrary(const char* path) {
  return path && (startsWith(path, "/usr/") || startsWith(path, "/lib/") || startsWith(path, "/lib64/") ||
                  startsWith(path, "/lib32/"));
}

// A handle asked for with RTLD_NODELETE (RTLD_NOLOAD: nothing new loads) keeps the whole library loaded,
// whoever closes it later.
void keepLoaded(const char* name) {
  void* again = ::dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
  if (again) nextDlclose()(again);
}

}  // namespace

extern "C" int dlclose(void* handle) {
  link_map* library = nullptr;
  if (::dlinfo(handle, RTLD_DI_LINKMAP, &library) == 0 && library && isSystemLibrary(library->l_name)) {
    keepLoaded(library->l_name);
  }
  const DlcloseFunction next = nextDlclose();
  return next ? next(handle) : -1;
}
