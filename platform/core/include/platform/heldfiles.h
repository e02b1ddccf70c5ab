#pragma once

#include "platform/namedobjects.h"

#include <memory>
#include <string>

// Files that a running program writes while another program clears their folder: the daily logs, which
// the log upload after class removes. The programs were made for a system on which a file some program
// has open cannot be removed; here the writer holds its open file with a shared lock, and a clearing
// removes only what it can lock exclusively at once, so a log still being written keeps its name.
namespace platform {

// Holds the open file fd for its writer for as long as the returned lock lives, waiting at most timeoutMs
// while a clearing has it. Null when the file lost its name before the hold took (a clearing removed it):
// the writer opens its path again. When the wait ran out the lock comes back without being held.
std::unique_ptr<LockFile> holdWrittenFile(int fd, int timeoutMs);

// Removes the file at path unless some program holds it (holdWrittenFile); true when it was removed.
bool removeUnlessHeld(const std::string& path);

}  // namespace platform
