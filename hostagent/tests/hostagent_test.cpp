/*
 * Tests hostagent at two levels. Its parameter parsing is checked in-process. The built binary is
 * run as a child process, both in parameters mode (against the entryprobe library) and in start-up
 * mode (inside a folder of its own, optionally holding core/launchcore). The probe and the started
 * test program are steered by environment variables and report back through files, which the tests
 * read and compare.
 */
#include "hostagent.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "testenvironment.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

using namespace platform;

namespace {

std::string built(const std::string& name) { return joinPath(lumtest::binaryDir(), name); }
std::string probe() { return built(libraryFileName("entryprobe.dll")); }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Polls every 10 ms, 2000 times (about 20 seconds), until the file has content; returns false if
// it never does.
bool waitForFile(const std::string& path) {
  for (int i = 0; i < 2000; ++i) {
    if (!readFile(path).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

RunResult runHost(const std::string& program, const std::vector<std::string>& arguments,
                  const EnvironmentList& environment = {}) {
  StartOptions options;
  options.environment = environment;
  return runProcess(program, arguments, 30000, options);
}

TEST(HostAgentParameters, PiecesAfterTheProgramPathAreKeyValuePairs) {
  using Map = hostagent::ParameterMap;
  struct Case {
    std::wstring line;
    Map expected;
  } cases[] = {
      {L"/b/hostagent **Entry=EntryPoint**Path=/x/liblogshipper.so**CmdLine= \"/y/GlobalLog/\"",
       {{L"Entry", L"EntryPoint"}, {L"Path", L"/x/liblogshipper.so"}, {L"CmdLine", L" \"/y/GlobalLog/\""}}},
      {L"p**Entry=A**Entry=B", {{L"Entry", L"A"}}},                        // the first value stays
      {L"p**Log=**Singleton**Version=3", {{L"Version", L"3"}}},           // empty value, no "="
      {L"p**a=b=c**=v", {{L"a", L"b=c"}, {L"", L"v"}}},                  // split at the first "="
      {L"p****Entry=A**", {{L"Entry", L"A"}}},                            // empty pieces
      {L"Entry=A", {}},                                                    // the first piece is the program
      {L"p**entry=EntryPoint", {{L"entry", L"EntryPoint"}}},               // keys keep their case
  };
  // The program path comes first because parseParameters drops the first piece.
  for (const auto& c : cases) EXPECT_EQ(hostagent::parseParameters(c.line), c.expected);
  const char* argv[] = {"/b/hostagent", "**Entry=E**CmdLine= \"a b\""};
  // Joins the arguments with single blanks and keeps the quotes as written.
  EXPECT_EQ(hostagent::fullCommandLine(2, argv), L"/b/hostagent **Entry=E**CmdLine= \"a b\"");
}

// A -1 result is seen by the parent as 255, because only the low 8 bits of the exit status reach
// it.
TEST(HostAgent, ExitCodeIsTheExportsResultOrMinusOne) {
  const std::string missing = joinPath(lumtest::tempHome(), libraryFileName("nothere.dll"));
  struct Case {
    std::string argument;
    EnvironmentList environment;
    int exitCode;  // as the parent sees it
  } cases[] = {
      {"**Entry=EntryPoint**Path=" + probe(), {{"ENTRYPROBE_RESULT", "7"}}, 7},
      {"**Entry=EntryPoint**Path=" + probe(), {{"ENTRYPROBE_RESULT", "-1"}}, 255},
      {"**Entry=FirstEntry**Entry=SecondEntry**Path=" + probe(), {}, 11},
      {"**Log=**Singleton**Entry=SecondEntry**Path=" + probe(), {}, 22},
      {"**entry=EntryPoint**Path=" + probe(), {}, 255},                  // keys are case-sensitive
      {"**Entry=EntryPoint**Path=" + missing, {}, 255},                  // no such library
      {"**Entry=NoSuchExport**Path=" + probe(), {}, 255},                // no such export
      {"**Entry=EntryPoint**Path=" + libraryFileName("entryprobe.dll"), {}, 255},  // full paths only
      {"**Entry=EntryPoint", {}, 255},                                   // no library named
  };
  // Each argument is passed as one argv entry, and fullCommandLine rebuilds the line from it.
  for (const auto& c : cases) {
    RunResult result = runHost(built("hostagent"), {c.argument}, c.environment);
    ASSERT_TRUE(result.finished) << c.argument;
    EXPECT_EQ(result.exitCode, c.exitCode) << c.argument;
  }
}

TEST(HostAgent, TheExportGetsTheCmdLineTextAsWritten) {
  const std::string report = joinPath(lumtest::tempHome(), "probe-report.txt");
  const std::string argument = "**Entry=EntryPoint**Path=" + probe() + "**CmdLine= \"/data/DTClass/GlobalLog/\"";
  RunResult result = runHost(built("hostagent"), {argument}, {{"ENTRYPROBE_REPORT", report}});
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.exitCode, 0);
  // The probe's report lists the CmdLine text with its leading blank, then the two argv entries
  // unsplit, then a working folder equal to this test's own.
  EXPECT_EQ(readFile(report), "cmdline= \"/data/DTClass/GlobalLog/\"\narg=" + built("hostagent") + "\narg=" +
                                  argument + "\ncwd=" + std::filesystem::current_path().string() + "\n");
}

// hostagent copied into a folder of its own, with or without the start-up module beside it.
class StartupModule : public ::testing::Test {
 protected:
  // count_ gives each test a fresh folder, so copy_file never meets an existing file.
  void SetUp() override {
    folder_ = joinPath(lumtest::tempHome(), "agent-" + std::to_string(++count_));
    std::filesystem::create_directories(folder_);
    std::filesystem::copy_file(built("hostagent"), joinPath(folder_, "hostagent"));
    std::filesystem::copy_file(built("hostagent_started"), joinPath(folder_, "hostagent_started"));
  }
  // Places the module at core/ with the platform's library file name, which is the path
  // runStartupModule opens.
  void addStartupModule() {
    std::filesystem::create_directories(joinPath(folder_, "core"));
    const std::string module = joinPath("core", libraryFileName("launchcore.dll"));
    std::filesystem::copy_file(built(module), joinPath(folder_, module));
  }
  RunResult run(const EnvironmentList& environment) { return runHost(joinPath(folder_, "hostagent"), {}, environment); }

  static inline int count_ = 0;
  std::string folder_;
};

// Without the module no program path is read, so runStartupModule returns -1, seen as 255.
TEST_F(StartupModule, WithoutTheCoreFolderEndsWithMinusOne) {
  RunResult result = run({});
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.exitCode, 255);
}

TEST_F(StartupModule, StartsTheNamedProgramInItsOwnFolder) {
  addStartupModule();
  const std::string report = joinPath(lumtest::tempHome(), "started.txt");
  RunResult result = run({{"LAUNCHCORE_PROGRAM", "hostagent_started"}, {"HOSTAGENT_STARTED_REPORT", report}});
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.exitCode, 0);
  ASSERT_TRUE(waitForFile(report));
  // The started program reports its working folder, which must be hostagent's own folder.
  EXPECT_EQ(readFile(report), folder_);
}

TEST_F(StartupModule, NoProgramOrOneThatCannotStart) {
  addStartupModule();
  struct Case {
    EnvironmentList environment;
    int exitCode;
  } cases[] = {
      {{{"LAUNCHCORE_PROGRAM", "no-such-program"}}, 0},  // told on the error stream, still 0
      {{{"LAUNCHCORE_PROGRAM", ""}}, 255},               // an empty path
      {{{"LAUNCHCORE_NO_RECORD", "1"}}, 255},            // no record
  };
  for (const auto& c : cases) {
    RunResult result = run(c.environment);
    ASSERT_TRUE(result.finished);
    // Each case sets a single variable, so front() identifies it.
    EXPECT_EQ(result.exitCode, c.exitCode) << c.environment.front().first << "=" << c.environment.front().second;
  }
}

}  // namespace
