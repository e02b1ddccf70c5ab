#include "engineleftovers.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace lumtest {
namespace {

const char kSharedMemoryFolder[] = "/dev/shm";
const char kEngineSharedMemoryPrefix[] = ".org.chromium.Chromium.";

using FileId = std::pair<dev_t, ino_t>;

// The files the processes this user may look at hold open (another user's descriptors stay unread).
std::set<FileId> heldFiles() {
  std::set<FileId> held;
  DIR* proc = ::opendir("/proc");
  if (!proc) return held;
  while (dirent* process = ::readdir(proc)) {
    if (std::atoi(process->d_name) <= 0) continue;
    const std::string folder = std::string("/proc/") + process->d_name + "/fd";
    DIR* descriptors = ::opendir(folder.c_str());
    if (!descriptors) continue;
    while (dirent* descriptor = ::readdir(descriptors)) {
      if (descriptor->d_name[0] == '.') continue;
      struct stat file {};
      if (::stat((folder + "/" + descriptor->d_name).c_str(), &file) == 0) held.insert({file.st_dev, file.st_ino});
    }
    ::closedir(descriptors);
  }
  ::closedir(proc);
  return held;
}

}  // namespace

std::set<std::string> engineSharedMemoryNames() {
  std::set<std::string> names;
  DIR* folder = ::opendir(kSharedMemoryFolder);
  if (!folder) return names;
  const uid_t user = ::geteuid();
  while (dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name.rfind(kEngineSharedMemoryPrefix, 0) != 0) continue;
    struct stat file {};
    const std::string path = std::string(kSharedMemoryFolder) + "/" + name;
    if (::lstat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode) && file.st_uid == user) names.insert(name);
  }
  ::closedir(folder);
  return names;
}

std::vector<std::string> removeLeftEngineSharedMemory(const std::set<std::string>& before) {
  std::vector<std::string> removed;
  std::vector<std::pair<std::string, FileId>> candidates;
  for (const std::string& name : engineSharedMemoryNames()) {
    if (before.count(name)) continue;
    const std::string path = std::string(kSharedMemoryFolder) + "/" + name;
    struct stat file {};
    if (::lstat(path.c_str(), &file) == 0) candidates.push_back({path, {file.st_dev, file.st_ino}});
  }
  if (candidates.empty()) return removed;
  // Looked at after the files: a file made since is not among them, one that was being made is held.
  const std::set<FileId> held = heldFiles();
  for (const auto& [path, id] : candidates) {
    if (held.count(id)) continue;
    if (::unlink(path.c_str()) == 0) removed.push_back(path);
  }
  return removed;
}

}  // namespace lumtest
