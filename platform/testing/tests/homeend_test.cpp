// The end of a test program's home: the programs its cases started detached end before the home goes,
// so nothing they write lands in a folder made anew after it went.
#include "childrun.h"
#include "processtree.h"
#include "testenvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// The entries of this program's home that a child test program's home left there.
std::vector<std::string> childHomesLeft() {
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(lumtest::tempHome())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("lumtest-", 0) == 0) left.push_back(name);
  }
  return left;
}

TEST(HomeEnd, AProgramTheCasesStartedDetachedEndsBeforeTheHomeGoes) {
  // The child's home is made below this program's.
  const lumtest::ChildRun run =
      lumtest::runChild(lumtest::binaryDir() + "/lum_detachedwriter", {}, {{"TMPDIR", lumtest::tempHome()}});
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // Whatever the child left running, init adopted it: it is a detached program of this program's home.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!lumtest::detachedProgramsOfHome(lumtest::tempHome()).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(lumtest::detachedProgramsOfHome(lumtest::tempHome()).empty());
  EXPECT_EQ(childHomesLeft(), std::vector<std::string>{}) << run.output;
}

}  // namespace
