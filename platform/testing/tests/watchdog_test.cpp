// The case watchdog of the test mains: a case that hangs, and a program that hangs after its cases near
// its ctest limit, end the program with a line naming what ran, the program's descendants and the stacks
// of its threads.
#include "childrun.h"
#include "testenvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string hangingProgram() { return lumtest::binaryDir() + "/lum_hangingcases"; }

// The child's home folder, which it cannot remove when the watchdog ends it, inside this program's.
std::pair<const std::string, std::string> inHome() { return {"TMPDIR", lumtest::tempHome()}; }

// gdb is installed with the build's tools; the kernel may still forbid tracing (Yama's modes 2 and 3).
bool stacksCanBeRead() {
  if (::access("/usr/bin/gdb", X_OK) != 0) return false;
  std::ifstream scope("/proc/sys/kernel/yama/ptrace_scope");
  int mode = 0;
  return !(scope >> mode) || mode <= 1;
}

// The kernel ids of the threads the hanging case named ("[  THREADS ] 1234 1235").
std::vector<std::string> threadsNamed(const std::string& output) {
  const std::string mark = "[  THREADS ]";
  const size_t at = output.find(mark);
  if (at == std::string::npos) return {};
  std::istringstream line(output.substr(at + mark.size(), output.find('\n', at) - at - mark.size()));
  std::vector<std::string> ids;
  for (std::string id; line >> id;) ids.push_back(id);
  return ids;
}

TEST(CaseWatchdog, AHangingCaseIsNamedWithTheDescendantsAndTheStacksOfItsThreads) {
  const lumtest::ChildRun run =
      lumtest::runChild(hangingProgram(), {"--gtest_filter=Hanging.*"}, {{"LUM_CASE_TIMEOUT", "1"}, inHome()});
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("[       OK ] Hanging.EndsAtOnce"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("[  TIMEOUT ] Hanging.WaitsForever ran over its limit of 1 s\n"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("[  TIMEOUT ] 1 descendant process(es):\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("sh -c read line\n"), std::string::npos) << run.output;
  if (!stacksCanBeRead()) GTEST_SKIP() << "no gdb, or tracing is forbidden here";
  EXPECT_NE(run.output.find("waitForeverForTheWatchdog"), std::string::npos) << run.output;
  // Every thread: the watchdog's own too. gdb heads each thread's stack with its kernel id ("Thread 2
  // (Thread 0x... (LWP 1235) ...)"), whatever the build made of the functions on it.
  const std::vector<std::string> threads = threadsNamed(run.output);
  EXPECT_GE(threads.size(), 2u) << "the case's thread and the watchdog's\n" << run.output;
  for (const std::string& thread : threads) {
    EXPECT_NE(run.output.find("(LWP " + thread + ")"), std::string::npos) << "thread " << thread << "\n" << run.output;
  }
}

TEST(CaseWatchdog, AProgramHangingAfterItsCasesEndsBeforeItsCtestLimitAndWithoutGdbSaysNoMore) {
  // With a limit of 20 s the program ends 13 s before it, after its case. No gdb on its PATH: the stacks
  // are left out without a word.
  const std::string noTools = lumtest::tempHome() + "/no tools";
  ::mkdir(noTools.c_str(), 0700);
  const lumtest::ChildRun run = lumtest::runChild(
      hangingProgram(), {"--gtest_filter=Hanging.EndsAtOnce"},
      {{"LUM_TEST_TIME_LIMIT_S", "20"}, {"LUM_HANG_IN_TEARDOWN", "1"}, {"PATH", noTools}, inHome()});
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 1);
  const std::string end = "[       OK ] Hanging.EndsAtOnce";
  const std::string timeout =
      "[  TIMEOUT ] the program is near its limit of 20 s outside its cases (starting or ending)\n"
      "[  TIMEOUT ] 0 descendant process(es)\n";
  ASSERT_NE(run.output.find(end), std::string::npos) << run.output;
  ASSERT_NE(run.output.find(timeout), std::string::npos) << run.output;
  EXPECT_LT(run.output.find(end), run.output.find(timeout));
  EXPECT_EQ(run.output.find("Thread "), std::string::npos) << run.output;
}

}  // namespace
