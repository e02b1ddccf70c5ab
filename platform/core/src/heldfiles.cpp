#include "platform/heldfiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// How long opening a log waits for a clearing that has the file locked at that moment (it holds it only
// between its lock and its removal), and how often a file that such a clearing removed is opened again.
constexpr int kLogHoldWaitMs = 1000;
constexpr int kLogOpenAttempts = 3;

// A descriptor of the file fd has open that a shared lock can be taken on. Where flock is carried out as
// a POSIX lock (NFS) a shared lock needs the file open for reading, and a log is open for writing only:
// the hold then reads the same file through a descriptor of its own. Without one (no /proc, no read
// permission) the writer's own descriptor serves, as it does on every local file system.
int lockableCopyOf(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_ACCMODE) == O_WRONLY) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int reader = ::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (reader >= 0) return reader;
  }
  return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The file at path open for the clearing's lock, or -1. An exclusive lock needs a descriptor open for
// writing where flock is carried out as a POSIX lock (NFS); opening for writing neither truncates nor
// writes. A file without write permission is locked through a read descriptor, which the local file
// systems take. Only the regular file found under that name is opened: never one a link leads to, which
// may be any file of the machine, nor what took the name meanwhile.
int openForClearing(const std::string& path, const struct stat& found) {
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::open(path.c_str(), O_WRONLY | kFlags);
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) fd = ::open(path.c_str(), O_RDONLY | kFlags);
  if (fd < 0) return -1;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || !sameFile(opened, found)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::unique_ptr<LockFile> holdWrittenFile(int fd, int timeoutMs) {
  const int copy = lockableCopyOf(fd);
  auto hold = std::make_unique<LockFile>(LockFile::OpenFile{copy});
  if (copy >= 0) ::close(copy);
  hold->lock(LockFile::Mode::Shared, timeoutMs);
  if (hold->fileRemoved()) return nullptr;
  return hold;
}

// ---- HeldLogFile ----

HeldLogFile::~HeldLogFile() { close(); }

bool HeldLogFile::open(const std::string& path) {
  // A clearing that removed the file just before the hold took leaves it without a name: it is opened
  // again, under its name. Lines written to a file without a name are lost, so when every attempt lost
  // its file the open fails, as one that cannot open the file does.
  for (int attempt = 0; attempt < kLogOpenAttempts; ++attempt) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    std::unique_ptr<LockFile> hold = holdWrittenFile(fd, kLogHoldWaitMs);
    if (!hold) {
      ::close(fd);
      continue;
    }
    close();
    fd_ = fd;
    hold_ = std::move(hold);
    return true;
  }
  return false;
}

void HeldLogFile::close() {
  hold_.reset();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool HeldLogFile::write(const std::string& bytes) {
  if (fd_ < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// ---- Clearing ----

HeldFileRemoval removeUnlessHeld(const std::string& path) {
  struct stat found {};
  if (::lstat(path.c_str(), &found) != 0) return HeldFileRemoval::Failed;
  // Only a regular file is a log some program can hold; anything else goes as the clearing found it: a
  // link as a link, whatever it leads to, or nothing (dangling, looping).
  if (!S_ISREG(found.st_mode)) return ::unlink(path.c_str()) == 0 ? HeldFileRemoval::Removed : HeldFileRemoval::Failed;
  const int fd = openForClearing(path, found);
  if (fd < 0) return HeldFileRemoval::Failed;
  LockFile lock(LockFile::OpenFile{fd});
  ::close(fd);
  if (!lock.lock(LockFile::Mode::Exclusive, 0)) {
    return lock.error() == EWOULDBLOCK ? HeldFileRemoval::Held : HeldFileRemoval::NotLockable;
  }
  // Removed while locked: a writer whose hold was waiting finds the file without a name and opens it anew.
  return ::unlink(path.c_str()) == 0 ? HeldFileRemoval::Removed : HeldFileRemoval::Failed;
}

}  // namespace platform
