#pragma once

#include <functional>
#include <map>
#include <string>

// File systems that lock otherwise than the local ones, for the tests of the code that locks files. The
// library (liblum_flockstandin.so in bin/) stands before the C library's flock in every program that links
// it or has it preloaded (LD_PRELOAD), and changes what flock does for the files below one folder. Other
// files, and every file until a test asks, lock as always.
namespace lumtest::flockstandin {

enum class Locking {
  Normal,
  // Every lock fails with the error given: ENOLCK (no lock service, as an NFS mount without one),
  // EOPNOTSUPP (a file system without locks), EBADF.
  Refused,
  // As NFS carries flock out, as a POSIX lock over the whole file: a shared lock needs the file open for
  // reading and an exclusive one open for writing, else EBADF.
  AsNfs,
};

// Sets how files below folder (an absolute path) lock in this process, from now on.
void set(Locking locking, const std::string& folder, int error = 0);

// The variables that start a child program with the library preloaded and the same locking below folder.
std::map<std::string, std::string> childEnvironment(Locking locking, const std::string& folder, int error = 0);

// Locks as given for as long as it lives, then as always again.
class Scope {
 public:
  Scope(Locking locking, const std::string& folder, int error = 0) { set(locking, folder, error); }
  ~Scope() { set(Locking::Normal, std::string()); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

// Tells watch of every lock asked for in this process, on any file, for as long as it lives: the path of
// the locked file (as /proc names it) and the operation (LOCK_SH or LOCK_EX, with LOCK_NB where asked).
// It is called in the locking thread before the lock is tried, so it can also do what another program
// would have done just then (remove the file). Unlocks are not told. One watch at a time.
class LockWatch {
 public:
  using Watch = std::function<void(const std::string& path, int operation)>;
  explicit LockWatch(Watch watch);
  ~LockWatch();
  LockWatch(const LockWatch&) = delete;
  LockWatch& operator=(const LockWatch&) = delete;
};

}  // namespace lumtest::flockstandin
