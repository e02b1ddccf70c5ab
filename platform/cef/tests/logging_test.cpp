/*
 * Checks engine logging set up through `cefstandin::SetLogSettings`: the minimum severity filters
 * `LOG` lines written to a file, and failed `CHECK`s abort with their condition and message. Each
 * test gets a file named by process id, removed before and after the test.
 */
#include "cef/logging.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class EngineLog : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel test processes from sharing one log file.
    path_ = testing::TempDir() + "/cef_log_" + std::to_string(getpid()) + ".log";
    std::remove(path_.c_str());
  }
  void TearDown() override {
    // Restores the INFO minimum before the file is deleted, so later tests start from the same
    // settings.
    cefstandin::SetLogSettings("", LOGSEVERITY_INFO);
    std::remove(path_.c_str());
  }
  std::string path_;
};

TEST_F(EngineLog, LinesAtOrAboveTheMinimumReachTheFileWithTheirSource) {
  struct Case {
    cef_log_severity_t minimum;
    bool info_written;
    bool error_written;
  } cases[] = {
      {LOGSEVERITY_VERBOSE, true, true},
      {LOGSEVERITY_INFO, true, true},
      {LOGSEVERITY_WARNING, false, true},
      {LOGSEVERITY_DISABLE, false, false},
  };
  for (const Case& c : cases) {
    // Removed for each case, so the text read below holds only this case's lines.
    std::remove(path_.c_str());
    cefstandin::SetLogSettings(path_, c.minimum);
    EXPECT_EQ(cef_get_min_log_level(), c.minimum);
    int evaluated = 0;
    LOG(INFO) << "info line " << ++evaluated;
    LOG(ERROR) << "error line";
    const std::string text = readFile(path_);
    SCOPED_TRACE(c.minimum);
    EXPECT_EQ(text.find("info line 1") != std::string::npos, c.info_written);
    EXPECT_EQ(text.find("error line") != std::string::npos, c.error_written);
    // A line that is not written does not evaluate its stream.
    EXPECT_EQ(evaluated, c.info_written ? 1 : 0);
    if (c.error_written) {
      // An error line carries its severity and the source file name, followed by "(" and the line
      // number.
      EXPECT_NE(text.find(":ERROR:logging_test.cpp("), std::string::npos) << text;
    }
  }
}

TEST(EngineLogDeathTest, FailedCheckNamesTheConditionAndAborts) {
  const int answer = 41;
  // The death message is matched as a regular expression, so the '.' after the condition also
  // matches any character.
  EXPECT_DEATH(CHECK(answer == 42) << "the answer", "Check failed: answer == 42. the answer");
  // A check that holds neither aborts nor writes its message.
  CHECK(answer == 41) << "never written";
}

}  // namespace
