#include "platform/paths.h"
#include "platform/process.h"
#include "testenvironment.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

std::string helper() { return joinPath(lumtest::binaryDir(), "lum_exitwith"); }

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool waitForFile(const std::string& path, int ms) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (!readFile(path).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(RunProcess, ReportsExitCodesTimeOutsAndMissingPrograms) {
  RunResult ok = runProcess(helper(), {"0"}, 5000);
  EXPECT_TRUE(ok.started);
  EXPECT_TRUE(ok.finished);
  EXPECT_EQ(ok.exitCode, 0);

  RunResult one = runProcess(helper(), {"1"}, 5000);
  EXPECT_TRUE(one.finished);
  EXPECT_EQ(one.exitCode, 1);

  // The programs' exit codes -1, -2 and -4 reach a parent as 255, 254 and 252.
  EXPECT_EQ(runProcess(helper(), {"-1"}, 5000).exitCode, 255);
  EXPECT_EQ(runProcess(helper(), {"-4"}, 5000).exitCode, 252);

  RunResult slow = runProcess(helper(), {"0", "1000"}, 100);
  EXPECT_TRUE(slow.started);
  EXPECT_FALSE(slow.finished);
  EXPECT_TRUE(slow.stillRunning);

  RunResult missing = runProcess(joinPath(lumtest::tempHome(), "no-such-program"), {}, 1000);
  EXPECT_FALSE(missing.started);
  EXPECT_NE(missing.error, 0);

  RunResult missingDetached = runProcess(joinPath(lumtest::tempHome(), "no-such-program"), {}, 0);
  EXPECT_FALSE(missingDetached.started);
}

TEST(RunProcess, ArgumentsAreNeverInterpretedByAShell) {
  std::string out = joinPath(lumtest::tempHome(), "args.txt");
  StartOptions options;
  options.workingDirectory = lumtest::tempHome();
  options.environment = {{"LUM_MARKER", "set"}};
  RunResult result = runProcess(helper(), {"0", "0", out, "a b", "$(touch x)", "'q'"}, 5000, options);
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(readFile(out), "cwd=" + lumtest::tempHome() + "\nmarker=set\narg=a b\narg=$(touch x)\narg='q'\n");
}

// The parent's id from /proc/<pid>/stat (after the command's closing bracket: state, then the parent).
long parentOf(long pid) {
  std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(stat.substr(close + 1));
  std::string state;
  long parent = -1;
  rest >> state >> parent;
  return parent;
}

std::string linkTarget(const std::string& path) {
  std::error_code error;
  return std::filesystem::read_symlink(path, error).string();
}

TEST(StartDetached, ProgramRunsOnItsOwnAndIsNoChild) {
  std::string out = joinPath(lumtest::tempHome(), "detached.txt");
  StartOptions options;
  options.workingDirectory = lumtest::tempHome();
  options.environment = {{"LUM_MARKER", "detached"}};
  long pid = startDetached(helper(), {"0", "30000", out, "x y"}, options);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(waitForFile(out, 5000));
  EXPECT_EQ(readFile(out), "cwd=" + lumtest::tempHome() + "\nmarker=detached\narg=x y\n");
  // Not this process's child, in a session of its own, its standard streams on /dev/null.
  EXPECT_NE(parentOf(pid), static_cast<long>(::getpid()));
  EXPECT_EQ(::waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG), -1);
  EXPECT_NE(::getsid(static_cast<pid_t>(pid)), ::getsid(0));
  for (int stream = 0; stream <= 2; ++stream) {
    EXPECT_EQ(linkTarget("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(stream)), "/dev/null") << stream;
  }
  EXPECT_TRUE(killProcess(pid));

  // A start that cannot happen says so and leaves nothing behind.
  errno = 0;
  EXPECT_EQ(startDetached(joinPath(lumtest::tempHome(), "missing"), {}), -1);
  EXPECT_EQ(errno, ENOENT);
  StartOptions nowhere;
  nowhere.workingDirectory = joinPath(lumtest::tempHome(), "no-such-folder");
  errno = 0;
  EXPECT_EQ(startDetached(helper(), {"0"}, nowhere), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(ProcessList, FindsOwnChildrenByExactNameAndKillsThem) {
  long pid = startDetached(helper(), {"0", "30000"});
  ASSERT_GT(pid, 0);
  auto ids = findProcessesByName("lum_exitwith");
  EXPECT_NE(std::find(ids.begin(), ids.end(), pid), ids.end());
  auto prefix = findProcessesByName("lum_exitwit");
  EXPECT_EQ(std::find(prefix.begin(), prefix.end(), pid), prefix.end());
  auto upper = findProcessesByName("LUM_EXITWITH", false);
  EXPECT_NE(std::find(upper.begin(), upper.end(), pid), upper.end());
  EXPECT_TRUE(findProcessesByName("LUM_EXITWITH", true).empty());

  auto arguments = processArguments(pid);
  ASSERT_EQ(arguments.size(), 3u);
  EXPECT_EQ(arguments[2], "30000");

  EXPECT_TRUE(killProcess(pid));
  for (int i = 0; i < 200 && processOwner(pid) >= 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(processOwner(pid), -1);
}

TEST(ProcessList, NeverTouchesItselfOrOtherUsers) {
  std::string self = std::filesystem::path(executablePath()).filename().string();
  auto ids = findProcessesByName(self);
  EXPECT_EQ(std::find(ids.begin(), ids.end(), static_cast<long>(::getpid())), ids.end());
  auto withSelf = findProcessesByName(self, true, true);
  EXPECT_NE(std::find(withSelf.begin(), withSelf.end(), static_cast<long>(::getpid())), withSelf.end());
  EXPECT_FALSE(killProcess(::getpid()));
  EXPECT_FALSE(killProcess(0));
  if (::getuid() != 0) {
    EXPECT_FALSE(killProcess(1));
  }
  // A listed process may end before its owner is read again (-1); none belongs to someone else.
  for (const auto& entry : userProcesses()) {
    long owner = processOwner(entry.pid);
    EXPECT_TRUE(owner == static_cast<long>(::getuid()) || owner == -1) << entry.pid << " " << owner;
  }
}

TEST(SplitCommandLine, FollowsTheWindowsRules) {
  struct Case {
    std::string line;
    std::vector<std::string> arguments;
  } cases[] = {
      {"", {}},
      {"  a  b\tc ", {"a", "b", "c"}},
      {"\"C:\\log dir\\\"", {"C:\\log dir\""}},
      {"\"a b\" c", {"a b", "c"}},
      {"a\\\\\"b c\"", {"a\\b c"}},
      {"a\\\"b", {"a\"b"}},
      {"a\\b", {"a\\b"}},
      {"\"\"", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitCommandLine(c.line), c.arguments) << c.line;
}

}  // namespace
