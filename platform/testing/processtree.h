#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The processes a test started, seen through /proc: a test looks only at its own descendants, never at
// other processes of the machine.
namespace lumtest {

struct ProcessRecord {
  pid_t pid = 0;
  unsigned long long startTime = 0;  // in clock ticks since boot: tells a process from a later one of the same id
  std::string exe;                   // the executable's path
  std::vector<std::string> argv;     // as /proc shows it
};

// Every living descendant of the process (children, their children, ...), in no particular order.
std::vector<ProcessRecord> descendantsOf(pid_t ancestor);

// The processes of this user outside this process's tree (neither it nor a descendant: started detached,
// adopted by init) whose environment's HOME is `home` or a folder below it: the programs this test
// program's cases started detached (the classroom's LogShipService at its close, the tracking uploader),
// which run on after the case.
std::vector<ProcessRecord> detachedProgramsOfHome(const std::string& home);

// Whether the recorded process has ended (gone, a zombie, or its id now held by another process).
bool processEnded(const ProcessRecord& process);

// The argv joined by blanks.
std::string commandLineText(const ProcessRecord& process);

}  // namespace lumtest
