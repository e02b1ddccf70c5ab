#pragma once

#include <cstdint>
#include <string>

// Facts about the machine, read afresh from /proc and the system on every call.
namespace platform {

struct MemoryStatus {
  uint64_t totalPhysical = 0;      // bytes
  uint64_t availablePhysical = 0;  // bytes
  uint64_t totalVirtual = 0;       // address space of the process, bytes
  uint64_t availableVirtual = 0;   // address space not yet used by the process, bytes
  int loadPercent = 0;             // share of physical memory in use
};

// False when the memory status cannot be read.
bool memoryStatus(MemoryStatus& status);

struct ProcessorInfo {
  int count = 0;        // processors online
  int type = 0;         // 586 for x86 family processors, else 0
  int level = 0;        // CPU family
  int revision = 0;     // model << 8 | stepping
  std::string name;     // model name, empty when unknown
  std::string architecture;  // "x86_64", "i386", "arm64", ...
};

ProcessorInfo processorInfo();

struct CpuTimes {
  uint64_t idle = 0;   // in clock ticks
  uint64_t total = 0;  // in clock ticks, idle included
};

// Whole-system CPU times; false when they cannot be read.
bool systemCpuTimes(CpuTimes& times);

// CPU time (user plus system) of the calling process, in 100-ns units.
uint64_t processCpuTime100ns();

// Milliseconds of a monotonic clock.
uint64_t monotonicMillis();

// The operating system's name and version, e.g. "Debian GNU/Linux 12 (bookworm)"; empty when unknown.
std::string operatingSystemName();
// The kernel's release text, e.g. "6.1.0-18-amd64".
std::string kernelRelease();

// Free bytes available to the caller on the volume holding path; false when it cannot be queried.
bool freeDiskBytes(const std::string& path, uint64_t& bytes);

}  // namespace platform
