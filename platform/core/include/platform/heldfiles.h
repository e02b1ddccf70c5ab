#pragma once

#include "platform/namedobjects.h"

#include <memory>
#include <string>

// Files that a running program writes while another program clears their folder: the daily logs, which
// the log upload after class and the launcher's start-up clearing remove. The programs were made for a
// system on which a file some program has open cannot be removed; here the writer holds its open file
// with a shared lock, and a clearing removes only what it can lock exclusively at once, so a log still
// being written keeps its name.
namespace platform {

// Holds the open file fd for its writer for as long as the returned lock lives, waiting at most timeoutMs
// while a clearing has it. Null when the file lost its name before the hold took (a clearing removed it):
// the writer opens its path again. When the wait ran out the lock comes back without being held.
std::unique_ptr<LockFile> holdWrittenFile(int fd, int timeoutMs);

// A log that its program keeps open for as long as it runs, appended to line by line: held
// (holdWrittenFile) for as long as it is open, so a clearing of its folder leaves it and what is written
// after the clearing lands in it; and closed on exec, so that a program started meanwhile (the log
// upload) has nothing of it open. Not meant to be shared between threads without the owner's lock.
class HeldLogFile {
 public:
  HeldLogFile() = default;
  ~HeldLogFile();
  HeldLogFile(const HeldLogFile&) = delete;
  HeldLogFile& operator=(const HeldLogFile&) = delete;

  // Opens the file at path for appending (made when missing), holds it and closes the one open before.
  // False when it cannot be opened, or when a clearing removed it before the hold took at every attempt;
  // the one open before then stays in use.
  bool open(const std::string& path);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  // The open file, for writers that put their own stream on it (the descriptor stays this object's).
  int descriptor() const { return fd_; }
  // Appends bytes in one write where the system allows; false when they could not all be written.
  bool write(const std::string& bytes);

 private:
  int fd_ = -1;
  std::unique_ptr<LockFile> hold_;
};

// What a clearing did with one file.
enum class HeldFileRemoval {
  Removed,
  Held,         // some program holds it (holdWrittenFile): it stays
  NotLockable,  // its file system refused the lock: it stays, as nobody can tell whether it is written
  Failed,       // gone already, or it could not be opened or removed
};

// Removes the file at path unless some program holds it (holdWrittenFile). Anything but a regular file is
// removed as it is: a symbolic link goes as a link, and what it leads to is neither opened nor locked.
HeldFileRemoval removeUnlessHeld(const std::string& path);

}  // namespace platform
