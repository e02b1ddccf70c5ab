/*
 * Checks lumtest::runChild against the lum_exitwith helper and /bin/sh: exit codes, a run cut
 * short by its limit, a missing program, collected output and a passed environment.
 */
#include "childrun.h"
#include "platform/paths.h"
#include "testenvironment.h"

#include <gtest/gtest.h>

namespace {

std::string helper() { return platform::joinPath(lumtest::binaryDir(), "lum_exitwith"); }

TEST(RunChild, ReportsExitCodesAndKillsAChildPastItsLimit) {
  lumtest::ChildRun minusOne = lumtest::runChild(helper(), {"-1"});
  EXPECT_TRUE(minusOne.started);
  EXPECT_TRUE(minusOne.finished);
  // Exit code -1 is reported as 255, the low eight bits of the status.
  EXPECT_EQ(minusOne.exitCode, 255);

  lumtest::ChildRun slow = lumtest::runChild(helper(), {"0", "30000"}, {}, 100);
  EXPECT_TRUE(slow.started);
  // The limit of 100 is far below the helper's 30000 ms sleep, so the run is reported unfinished.
  EXPECT_FALSE(slow.finished);

  EXPECT_FALSE(lumtest::runChild(platform::joinPath(lumtest::tempHome(), "missing"), {}).started);
}

TEST(RunChild, CollectsBothStreamsAndPassesTheEnvironment) {
  lumtest::ChildRun run = lumtest::runChild(
      "/bin/sh", {"-c", "echo out:$LUM_MARKER; echo err >&2; exit 3"}, {{"LUM_MARKER", "set"}});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 3);
  // Both stdout and stderr land in the one output string.
  EXPECT_NE(run.output.find("out:set\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("err\n"), std::string::npos) << run.output;
}

}  // namespace
