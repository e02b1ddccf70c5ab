/*
 * Replaces the C library's flock with a version that first reports each lock request to the
 * registered watch. For files below the set folder, it may then fail the request as set, or as NFS
 * would; otherwise it passes the call to the next flock in link order. One state, guarded by its
 * mutex, holds the mode, folder, error and watch. set, Scope and LockWatch write it and flock
 * reads it. A child started with childEnvironment gets the same mode back from its variable when
 * the library loads.
 */
#include "flockstandin.h"

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace {

// What a child was started with: "<locking number>:<error>:<folder>".
constexpr char kVariable[] = "LUM_FLOCK_STANDIN";

struct State {
  std::mutex mutex;
  lumtest::flockstandin::Locking locking = lumtest::flockstandin::Locking::Normal;
  std::string folder;
  int error = 0;
  lumtest::flockstandin::LockWatch::Watch watch;
};

// Never destroyed: locks are taken while the program's statics go.
State& state() {
  static State* all = new State;
  return *all;
}

// True only for a path strictly inside folder: "/a/b" is below "/a" and below "/a/", but "/ab" and
// "/a" itself are not. An empty folder matches nothing, so the cleared folder of Normal needs no
// case of its own.
bool below(const std::string& path, const std::string& folder) {
  return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (folder.back() == '/' || path[folder.size()] == '/');
}

// The path the descriptor's /proc link names, or "" when the link cannot be read; "" is below no
// folder.
std::string pathOf(int fd) {
  char path[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// The error this lock fails with here, or 0 when the system's flock decides.
int refusal(int fd, int operation) {
  using lumtest::flockstandin::Locking;
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Unlocks always go to the system's flock, so a lock taken before a mode change can still be
  // released.
  if (s.locking == Locking::Normal || (operation & LOCK_UN) || !below(pathOf(fd), s.folder)) return 0;
  if (s.locking == Locking::Refused) return s.error;
  // Under AsNfs, O_RDWR allows both kinds of lock; only a lock that does not match the open mode
  // gets EBADF.
  const int access = ::fcntl(fd, F_GETFL) & O_ACCMODE;
  if ((operation & LOCK_SH) && access == O_WRONLY) return EBADF;
  if ((operation & LOCK_EX) && access == O_RDONLY) return EBADF;
  return 0;
}

void tellWatch(int fd, int operation) {
  if (operation & LOCK_UN) return;
  lumtest::flockstandin::LockWatch::Watch watch;
  {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    watch = s.watch;
  }
  // Called without the state's lock: the watch may lock files itself.
  if (watch) watch(pathOf(fd), operation);
}

// The file this library was loaded from, found through one of its own functions, so that
// childEnvironment can preload that same file.
std::string libraryPath() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&refusal), &info) == 0 || !info.dli_fname) return std::string();
  return info.dli_fname;
}

// Runs when the library loads, before main. For example, "2:0:/tmp/x" locks below /tmp/x as AsNfs,
// the third value of Locking. A value without both colons leaves Normal.
__attribute__((constructor)) void takeChildLocking() {
  const char* given = std::getenv(kVariable);
  if (!given) return;
  char* end = nullptr;
  const long locking = std::strtol(given, &end, 10);
  if (*end != ':') return;
  const long error = std::strtol(end + 1, &end, 10);
  if (*end != ':') return;
  lumtest::flockstandin::set(static_cast<lumtest::flockstandin::Locking>(locking), end + 1, static_cast<int>(error));
}

}  // namespace

extern "C" int flock(int fd, int operation) {
  using Flock = int (*)(int, int);
  // Looked up once, on the first call, as the next flock after this library's. If it is null,
  // every lock this library does not refuse fails with ENOSYS.
  static const Flock system = reinterpret_cast<Flock>(::dlsym(RTLD_NEXT, "flock"));
  // The watch hears of a lock before any refusal, so it also sees locks that then fail.
  tellWatch(fd, operation);
  if (const int error = refusal(fd, operation)) {
    errno = error;
    return -1;
  }
  if (!system) {
    errno = ENOSYS;
    return -1;
  }
  return system(fd, operation);
}

namespace lumtest::flockstandin {

void set(Locking locking, const std::string& folder, int error) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.locking = locking;
  s.folder = folder;
  s.error = error;
}

std::map<std::string, std::string> childEnvironment(Locking locking, const std::string& folder,
                                                                    int error) {
  // A sanitizer runtime of its own wants to come first among the libraries; the preloaded one does. What
  // this program's children preload already stays (the sanitizer build's test environment has one).
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const char* preloaded = std::getenv("LD_PRELOAD");
  return {
      {"LD_PRELOAD", libraryPath() + (preloaded && *preloaded ? ":" + std::string(preloaded) : std::string())},
      {"ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + ":verify_asan_link_order=0"},
      {kVariable, std::to_string(static_cast<int>(locking)) + ":" + std::to_string(error) + ":" + folder},
  };
}

// Replaces any watch already set.
LockWatch::LockWatch(Watch watch) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.watch = std::move(watch);
}

// Clears whatever watch is set, even one set by a later LockWatch.
LockWatch::~LockWatch() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.watch = nullptr;
}

}  // namespace lumtest::flockstandin
