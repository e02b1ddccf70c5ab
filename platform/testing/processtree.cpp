/*
 * Finds processes by reading /proc. descendantsOf takes one snapshot of every live process and its
 * parent, then walks that snapshot from an ancestor. detachedProgramsOfHome lists this user's
 * processes outside the caller's own tree whose starting HOME is the given folder or below it.
 * Each record keeps the start time from the stat file, so processEnded can tell a process that
 * exited or became a zombie from a new process that reused the id. A process that vanishes
 * mid-read yields empty fields or is skipped.
 */
#include "processtree.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

namespace lumtest {

namespace {

// state is the stat letter ('Z' for a zombie); startTime is the start time in clock ticks after
// boot, which together with the id names one process.
struct Stat {
  pid_t parent = 0;
  char state = '?';
  unsigned long long startTime = 0;
};

// The whole of a file of /proc; "" when the process went away meanwhile (a read of a file of a process
// that has just ended fails, and the stream buffer's iterator throws for it).
std::string readProcFile(const std::string& path) {
  try {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  } catch (const std::exception&) {
    return std::string();
  }
}

// After ")", field 3 is the state and field 4 the parent. An empty or short text, as from a
// process that just ended, gives false.
bool readStat(pid_t pid, Stat& stat) {
  const std::string text = readProcFile("/proc/" + std::to_string(pid) + "/stat");
  // The command name may hold blanks and parentheses: the fields follow the last ")".
  size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(text.substr(close + 1));
  std::string skip;
  fields >> stat.state >> stat.parent;
  for (int field = 5; field < 22; ++field) fields >> skip;  // fields 5..21
  fields >> stat.startTime;                                  // field 22
  return static_cast<bool>(fields);
}

// Splits on NULs, so the trailing NUL adds no empty argument: "a\0\0b\0" gives {"a", "", "b"}.
std::vector<std::string> readArgv(pid_t pid) {
  const std::string all = readProcFile("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> argv;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    argv.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return argv;
}

std::string readExe(pid_t pid) {
  char buffer[4096];
  ssize_t length = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buffer, sizeof buffer - 1);
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

// The value of HOME in the environment the process started with; "" when unreadable or unset.
std::string startHome(pid_t pid) {
  const std::string all = readProcFile("/proc/" + std::to_string(pid) + "/environ");
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    // Only whole entries match, since the comparison starts at an entry's beginning: "XHOME=/h" is
    // not taken.
    if (all.compare(start, 5, "HOME=") == 0) return all.substr(start + 5, end - start - 5);
    start = end + 1;
  }
  return std::string();
}

bool ownedByThisUser(pid_t pid) {
  struct stat info {};
  // The owner of the process's /proc directory, compared with this program's real user id.
  return ::stat(("/proc/" + std::to_string(pid)).c_str(), &info) == 0 && info.st_uid == ::getuid();
}

}  // namespace

std::vector<ProcessRecord> detachedProgramsOfHome(const std::string& home) {
  if (home.empty()) return {};
  // The caller and its descendants are not detached, so they are left out.
  std::set<pid_t> ownTree = {::getpid()};
  for (const ProcessRecord& process : descendantsOf(::getpid())) ownTree.insert(process.pid);
  std::vector<ProcessRecord> result;
  if (DIR* proc = ::opendir("/proc")) {
    while (dirent* entry = ::readdir(proc)) {
      char* end = nullptr;
      const long number = std::strtol(entry->d_name, &end, 10);
      if (number <= 0 || *end != '\0') continue;
      const pid_t pid = static_cast<pid_t>(number);
      if (ownTree.count(pid) || !ownedByThisUser(pid)) continue;
      const std::string processHome = startHome(pid);
      // For home "/h", this accepts "/h" and "/h/x" but not "/hx".
      if (processHome != home && processHome.rfind(home + "/", 0) != 0) continue;
      Stat stat;
      // A zombie has already ended, so it is not a running program.
      if (!readStat(pid, stat) || stat.state == 'Z') continue;
      ProcessRecord record;
      record.pid = pid;
      record.startTime = stat.startTime;
      record.exe = readExe(pid);
      record.argv = readArgv(pid);
      result.push_back(std::move(record));
    }
    ::closedir(proc);
  }
  return result;
}

std::vector<ProcessRecord> descendantsOf(pid_t ancestor) {
  std::multimap<pid_t, pid_t> children;
  std::map<pid_t, Stat> stats;
  if (DIR* proc = ::opendir("/proc")) {
    while (dirent* entry = ::readdir(proc)) {
      char* end = nullptr;
      long pid = std::strtol(entry->d_name, &end, 10);
      if (pid <= 0 || *end != '\0') continue;
      Stat stat;
      // Zombies are left out of the snapshot, so their children are not reached through them.
      if (!readStat(static_cast<pid_t>(pid), stat) || stat.state == 'Z') continue;
      stats[static_cast<pid_t>(pid)] = stat;
      children.emplace(stat.parent, static_cast<pid_t>(pid));
    }
    ::closedir(proc);
  }
  std::vector<ProcessRecord> result;
  // A stack of parents still to expand; each process has one parent in the snapshot, so it is
  // recorded at most once.
  std::vector<pid_t> pending = {ancestor};
  while (!pending.empty()) {
    pid_t parent = pending.back();
    pending.pop_back();
    auto range = children.equal_range(parent);
    for (auto it = range.first; it != range.second; ++it) {
      ProcessRecord record;
      record.pid = it->second;
      // Always present: every child in children came from an entry of stats.
      record.startTime = stats[it->second].startTime;
      record.exe = readExe(it->second);
      record.argv = readArgv(it->second);
      result.push_back(std::move(record));
      pending.push_back(it->second);
    }
  }
  return result;
}

bool processEnded(const ProcessRecord& process) {
  Stat stat;
  if (!readStat(process.pid, stat)) return true;
  // A changed start time means the id now belongs to another process.
  return stat.state == 'Z' || stat.startTime != process.startTime;
}

// Joined with single spaces, without quoting: {"a b", "c"} and {"a", "b", "c"} both give "a b c".
std::string commandLineText(const ProcessRecord& process) {
  std::string text;
  for (const std::string& argument : process.argv) {
    if (!text.empty()) text.push_back(' ');
    text += argument;
  }
  return text;
}

}  // namespace lumtest
