#pragma once

// The descriptors a program was started with, as its own /proc/self/fd shows them (written by the child
// programs: lum_fdlist, the lobby's stand-in installer, the log-upload probe) or, for one that runs on
// holding nothing of its own, its /proc/<pid>/fd; read by the tests that start them through the code
// under test while holding descriptors that an exec does not close.
#include "testenvironment.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace lumtest {

// The open descriptors in a process's descriptor folder, one "<number> <target>" line each, leaving out
// the listing's own when it reads this process's.
inline std::string descriptorLines(const std::string& folderPath) {
  std::string listing;
  DIR* folder = ::opendir(folderPath.c_str());
  if (!folder) return "? " + folderPath + " unreadable\n";
  const std::string own = folderPath == "/proc/self/fd" ? std::to_string(::dirfd(folder)) : std::string();
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name == own) continue;
    char target[4096] = {};
    const ssize_t length = ::readlink((folderPath + "/" + name).c_str(), target, sizeof target - 1);
    listing += name + " " + (length > 0 ? std::string(target, static_cast<size_t>(length)) : "?") + "\n";
  }
  ::closedir(folder);
  return listing;
}

// This process's open descriptors, as descriptorLines writes them.
inline std::string ownDescriptors() { return descriptorLines("/proc/self/fd"); }

// What a child wrote: "pid <id>", "arg <text>" and descriptor lines, each optional.
struct DescriptorListing {
  long pid = -1;
  std::vector<std::string> arguments;
  std::map<int, std::string> descriptors;
};

inline DescriptorListing parseDescriptorListing(const std::string& text) {
  DescriptorListing listing;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t blank = line.find(' ');
    const std::string key = line.substr(0, blank);
    const std::string value = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    if (key == "pid") {
      listing.pid = std::atol(value.c_str());
    } else if (key == "arg") {
      listing.arguments.push_back(value);
    } else if (!key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      listing.descriptors[std::atoi(key.c_str())] = value;
    }
  }
  return listing;
}

inline DescriptorListing readDescriptorListing(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return parseDescriptorListing(text.str());
}

// The open descriptors of another process of this user, each with its target.
inline std::map<int, std::string> descriptorsOf(long pid) {
  return parseDescriptorListing(descriptorLines("/proc/" + std::to_string(pid) + "/fd")).descriptors;
}

// The descriptors of a program started detached: its standard streams, each on /dev/null.
inline std::map<int, std::string> detachedStreams() { return {{0, "/dev/null"}, {1, "/dev/null"}, {2, "/dev/null"}}; }

// A file this process holds open across an exec for its life, as the engine and some libraries hold
// their descriptors: a program started meanwhile that was handed the starter's descriptors lists it.
class HeldAcrossExec {
 public:
  explicit HeldAcrossExec(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT, 0600)) {}
  ~HeldAcrossExec() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldAcrossExec(const HeldAcrossExec&) = delete;
  HeldAcrossExec& operator=(const HeldAcrossExec&) = delete;
  bool held() const { return fd_ >= 0 && (::fcntl(fd_, F_GETFD) & FD_CLOEXEC) == 0; }

 private:
  int fd_;
};

// lum_fdlist standing in, first on PATH, for a program the code under test starts by name (say
// "xdg-open"): every start writes its id, arguments and descriptors to a file of its own in a folder.
// PATH and the listing folder are set back at its end.
class ListingProgram {
 public:
  ListingProgram(const std::string& name, const std::string& folder)
      : bin_(folder + "/bin"), listings_(folder + "/listings") {
    ::mkdir(folder.c_str(), 0700);
    ::mkdir(bin_.c_str(), 0700);
    ::mkdir(listings_.c_str(), 0700);
    linked_ = ::symlink((binaryDir() + "/lum_fdlist").c_str(), (bin_ + "/" + name).c_str()) == 0;
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "/usr/bin:/bin";
    ::setenv("PATH", (bin_ + ":" + oldPath_).c_str(), 1);
    ::setenv("LUM_FDLIST_FOLDER", listings_.c_str(), 1);
  }
  ~ListingProgram() {
    ::setenv("PATH", oldPath_.c_str(), 1);
    ::unsetenv("LUM_FDLIST_FOLDER");
  }
  ListingProgram(const ListingProgram&) = delete;
  ListingProgram& operator=(const ListingProgram&) = delete;

  bool ready() const { return linked_; }
  // What every start so far wrote, in the order of the files' names.
  std::vector<DescriptorListing> listings() const {
    std::vector<std::string> names;
    if (DIR* folder = ::opendir(listings_.c_str())) {
      while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0) names.push_back(name);
      }
      ::closedir(folder);
    }
    std::sort(names.begin(), names.end());
    std::vector<DescriptorListing> result;
    for (const std::string& name : names) result.push_back(readDescriptorListing(listings_ + "/" + name));
    return result;
  }

 private:
  std::string bin_;
  std::string listings_;
  std::string oldPath_;
  bool linked_ = false;
};

}  // namespace lumtest
