// A test program whose case leaves three of the engine's shared-memory files in /dev/shm, as an unsandboxed
// renderer does that the engine ended between making a region's file and removing its name: one that no
// process holds once the cases are over; one this program holds open to its end, as a file still being made
// is held; and one a process of its own maps, its descriptor closed, and keeps mapped while this program
// runs, as a live engine process keeps a region it mapped. It prints their paths ("left <path>", "held
// <path>", "mapped <path>"). The first is held too while the case runs, so that another program's end,
// which takes what no process holds, leaves it to this one.
#include "testenvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr size_t kMappedBytes = 4096;

// A process forked from this one maps the file and closes its descriptor, then waits on a pipe whose
// writing end stays with this program, so it lives as long as this program does.
bool mapInAProcessOfItsOwn(int file) {
  int ready[2];
  int alive[2];
  if (::pipe(ready) != 0 || ::pipe(alive) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::close(alive[1]);
    ::close(ready[0]);
    void* region = ::mmap(nullptr, kMappedBytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    ::close(file);
    const char mapped = region == MAP_FAILED ? 'n' : 'y';
    if (::write(ready[1], &mapped, 1) != 1) ::_exit(1);
    char byte = 0;
    while (::read(alive[0], &byte, 1) != 0) {
    }
    ::_exit(0);
  }
  ::close(alive[0]);
  ::close(ready[1]);
  char mapped = 'n';
  const bool told = ::read(ready[0], &mapped, 1) == 1;
  ::close(ready[0]);
  return told && mapped == 'y';
}

TEST(EngineLeaver, LeavesTheEnginesSharedMemoryFiles) {
  // Made first, so that the mapping process holds none of the other files open.
  std::string mapped = "/dev/shm/.org.chromium.Chromium.XXXXXX";
  const int mappedFile = ::mkstemp(mapped.data());
  ASSERT_GE(mappedFile, 0);
  ASSERT_EQ(::ftruncate(mappedFile, kMappedBytes), 0);
  const bool mappedElsewhere = mapInAProcessOfItsOwn(mappedFile);
  ::close(mappedFile);
  ASSERT_TRUE(mappedElsewhere);
  std::string left = "/dev/shm/.org.chromium.Chromium.XXXXXX";
  const int leftFile = ::mkstemp(left.data());
  ASSERT_GE(leftFile, 0);
  lumtest::atTestsEnd([leftFile] { ::close(leftFile); });
  std::string held = "/dev/shm/.org.chromium.Chromium.XXXXXX";
  // Open until the program ends.
  ASSERT_GE(::mkstemp(held.data()), 0);
  std::printf("left %s\nheld %s\nmapped %s\n", left.c_str(), held.c_str(), mapped.c_str());
}

}  // namespace
