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
  EXPECT_EQ(minusOne.exitCode, 255);

  lumtest::ChildRun slow = lumtest::runChild(helper(), {"0", "30000"}, {}, 100);
  EXPECT_TRUE(slow.started);
  EXPECT_FALSE(slow.finished);
}

}  // namespace
