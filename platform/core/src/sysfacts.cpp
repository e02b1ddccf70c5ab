/*
 * Reads facts about the running Linux system and process: memory, processor, CPU times, OS and
 * kernel names, and free disk space. Most values come from text files under /proc and /etc, read
 * line by line through fieldOf; the rest come from uname, sysconf, getrlimit, getrusage, statvfs
 * and the steady clock. The functions share no state. Failures show as a false return, zero or an
 * empty string, never as an exception.
 */
#include "platform/sysfacts.h"

#include "platform/plaintext.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace platform {
namespace {

// "key : value" lines of /proc/cpuinfo or "key: value kB" lines of /proc/meminfo.
bool fieldOf(const std::string& path, const std::string& key, std::string& value) {
  // The first line whose trimmed text before the first colon equals key wins. A file that cannot
  // be opened reads no lines and gives false. Example: "MemTotal:   16318480 kB" gives "16318480
  // kB".
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (trimmed(line.substr(0, colon)) == key) {
      value = trimmed(line.substr(colon + 1));
      return true;
    }
  }
  return false;
}

bool meminfoBytes(const std::string& key, uint64_t& bytes) {
  std::string value;
  // The stream reads the leading number and stops at " kB". That number is then multiplied by
  // 1024.
  if (!fieldOf("/proc/meminfo", key, value)) return false;
  std::istringstream in(value);
  uint64_t kib = 0;
  if (!(in >> kib)) return false;
  bytes = kib * 1024;
  return true;
}

int intField(const std::string& key) {
  std::string value;
  // A missing or non-numeric field gives 0. stoi reads only the leading digits, so "6 " gives 6.
  if (!fieldOf("/proc/cpuinfo", key, value)) return 0;
  try {
    return std::stoi(value);
  } catch (...) {
    return 0;
  }
}

}  // namespace

bool memoryStatus(MemoryStatus& status) {
  uint64_t total = 0, available = 0;
  // total == 0 is refused so the percentage below never divides by zero. Example: total 16 GB with
  // 4 GB available gives loadPercent 75.
  if (!meminfoBytes("MemTotal", total) || !meminfoBytes("MemAvailable", available) || total == 0) return false;
  status.totalPhysical = total;
  status.availablePhysical = available;
  status.loadPercent = static_cast<int>((total - available) * 100 / total);
  rlimit limit{};
  // The default is 2^47 bytes on 64-bit builds and 3 GiB otherwise. A finite RLIMIT_AS soft limit
  // replaces it.
  uint64_t addressSpace = sizeof(void*) == 8 ? (uint64_t(1) << 47) : (uint64_t(3) << 30);
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) addressSpace = limit.rlim_cur;
  uint64_t used = 0;
  std::string value;
  // If VmSize is absent, used stays 0 and the whole address space counts as available.
  if (fieldOf("/proc/self/status", "VmSize", value)) {
    std::istringstream in(value);
    uint64_t kib = 0;
    if (in >> kib) used = kib * 1024;
  }
  status.totalVirtual = addressSpace;
  status.availableVirtual = addressSpace > used ? addressSpace - used : 0;
  return true;
}

ProcessorInfo processorInfo() {
  ProcessorInfo info;
  long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 on failure, so at least 1 is reported.
  info.count = online > 0 ? static_cast<int>(online) : 1;
  fieldOf("/proc/cpuinfo", "model name", info.name);
  info.level = intField("cpu family");
  // Example: model 158 and stepping 10 give 158 * 256 + 10 = 40458.
  info.revision = (intField("model") << 8) | intField("stepping");
  utsname system{};
  if (::uname(&system) == 0) info.architecture = system.machine;
  // Only "x86_64", or a four-character name starting with 'i' such as "i686", sets type. Any other
  // architecture leaves type untouched.
  if (info.architecture == "x86_64" || (info.architecture.size() == 4 && info.architecture[0] == 'i')) info.type = 586;
  return info;
}

bool systemCpuTimes(CpuTimes& times) {
  std::ifstream in("/proc/stat");
  std::string label;
  // Only the aggregate first line, labelled "cpu", is read, not the per-core lines.
  if (!(in >> label) || label != "cpu") return false;
  uint64_t value = 0, total = 0, idle = 0;
  // At most eight counters are summed. A shorter line ends the loop early.
  for (int field = 0; field < 8 && (in >> value); ++field) {
    total += value;
    if (field == 3 || field == 4) idle += value;  // idle and iowait
  }
  times.idle = idle;
  times.total = total;
  // False when every counter read was 0 or none could be read, so callers never divide by a zero
  // total.
  return total > 0;
}

uint64_t processCpuTime100ns() {
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  auto toUnits = [](const timeval& t) {
    // Example: 2 s and 500000 µs become 20,000,000 + 5,000,000 = 25,000,000 units.
    return static_cast<uint64_t>(t.tv_sec) * 10000000 + static_cast<uint64_t>(t.tv_usec) * 10;
  };
  return toUnits(usage.ru_utime) + toUnits(usage.ru_stime);
}

uint64_t monotonicMillis() {
  // The steady clock's epoch is unspecified, so only the difference between two calls means
  // anything.
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

std::string operatingSystemName() {
  // The second path is read only when the first is missing or has no PRETTY_NAME line.
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      // rfind at position 0 is a prefix test. The 12 skipped next is the length of "PRETTY_NAME=".
      if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
      std::string value = line.substr(12);
      // A leading quote drops both the first and the last character, so "\"Linux\"" gives Linux.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) value = value.substr(1, value.size() - 2);
      return value;
    }
  }
  return std::string();
}

std::string kernelRelease() {
  utsname system{};
  return ::uname(&system) == 0 ? std::string(system.release) : std::string();
}

bool freeDiskBytes(const std::string& path, uint64_t& bytes) {
  struct statvfs volume {};
  if (path.empty() || ::statvfs(path.c_str(), &volume) != 0) return false;
  // f_bavail counts the blocks free for unprivileged users. It is multiplied by the fragment size
  // to give bytes.
  bytes = static_cast<uint64_t>(volume.f_bavail) * volume.f_frsize;
  return true;
}

}  // namespace platform
