// A test program whose case leaves two of the engine's shared-memory files in /dev/shm, as an unsandboxed
// renderer does that the engine ended between making a region's file and removing its name: one that no
// process holds once the cases are over, and one this program holds open to its end, as a file still being
// made is held. It prints their paths ("left <path>", "held <path>"). The first is held too while the
// case runs, so that another program's end, which takes what no process holds, leaves it to this one.
#include "testenvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

TEST(EngineLeaver, LeavesTheEnginesSharedMemoryFiles) {
  std::string left = "/dev/shm/.org.chromium.Chromium.XXXXXX";
  const int leftFile = ::mkstemp(left.data());
  ASSERT_GE(leftFile, 0);
  lumtest::atTestsEnd([leftFile] { ::close(leftFile); });
  std::string held = "/dev/shm/.org.chromium.Chromium.XXXXXX";
  // Open until the program ends.
  ASSERT_GE(::mkstemp(held.data()), 0);
  std::printf("left %s\nheld %s\n", left.c_str(), held.c_str());
}

}  // namespace
