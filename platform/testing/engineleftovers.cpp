#include "engineleftovers.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>

namespace lumtest {
namespace {

const char kSharedMemoryFolder[] = "/dev/shm";
const char kEngineSharedMemoryPrefix[] = ".org.chromium.Chromium.";

using FileId = std::pair<dev_t, ino_t>;

// The files a process maps, read from its maps ("start-end perms offset major:minor inode path"): a region
// stays in use after its descriptor closed. Known by device and inode, as the descriptors are: the path a
// line shows is the process's own view (its mount namespace), with " (deleted)" once the name went.
void addMappedFiles(const std::string& maps, std::set<FileId>& held) {
  std::ifstream lines(maps);
  for (std::string line; std::getline(lines, line);) {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(line.c_str(), "%*s %*s %*s %x:%x %llu", &major, &minor, &inode) != 3 || inode == 0) continue;
    held.insert({makedev(major, minor), static_cast<ino_t>(inode)});
  }
}

// The files the processes this user may look at hold open or keep mapped (another user's descriptors and
// maps stay unread). A process's descriptors are read before its maps: one that maps a file and then
// closes it is seen holding it in the one or mapping it in the other.
std::set<FileId> heldFiles() {
  std::set<FileId> held;
  DIR* proc = ::opendir("/proc");
  if (!proc) return held;
  while (dirent* process = ::readdir(proc)) {
    if (std::atoi(process->d_name) <= 0) continue;
    const std::string folder = std::string("/proc/") + process->d_name;
    if (DIR* descriptors = ::opendir((folder + "/fd").c_str())) {
      while (dirent* descriptor = ::readdir(descriptors)) {
        if (descriptor->d_name[0] == '.') continue;
        struct stat file {};
        if (::stat((folder + "/fd/" + descriptor->d_name).c_str(), &file) == 0) {
          held.insert({file.st_dev, file.st_ino});
        }
      }
      ::closedir(descriptors);
    }
    addMappedFiles(folder + "/maps", held);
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
  // Looked at after the files: a file made since is not among them, one that was being made is held, one
  // a live process uses is held or mapped.
  const std::set<FileId> held = heldFiles();
  for (const auto& [path, id] : candidates) {
    if (held.count(id)) continue;
    if (::unlink(path.c_str()) == 0) removed.push_back(path);
  }
  return removed;
}

}  // namespace lumtest
