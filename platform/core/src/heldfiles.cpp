#include "platform/heldfiles.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

std::unique_ptr<LockFile> holdWrittenFile(int fd, int timeoutMs) {
  auto hold = std::make_unique<LockFile>(LockFile::OpenFile{fd});
  hold->lock(LockFile::Mode::Shared, timeoutMs);
  if (hold->fileRemoved()) return nullptr;
  return hold;
}

bool removeUnlessHeld(const std::string& path) {
  // Read-only and without waiting whatever the name leads to: only the lock is wanted.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  LockFile lock(LockFile::OpenFile{fd});
  ::close(fd);
  if (!lock.lock(LockFile::Mode::Exclusive, 0)) return false;
  // Removed while locked: a writer whose hold was waiting finds the file without a name and opens it anew.
  return ::unlink(path.c_str()) == 0;
}

}  // namespace platform
