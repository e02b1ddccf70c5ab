// The end of a test program's home: the programs its cases started detached end before the home goes,
// so nothing they write lands in a folder made anew after it went; with the browser engine's sandbox off,
// the shared-memory files its renderers left in /dev/shm go too.
#include "childrun.h"
#include "processtree.h"
#include "testenvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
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

// The path a child's output names after the word ("left <path>"), empty when it names none.
std::string namedPath(const std::string& output, const std::string& word) {
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(word + " /dev/shm/", 0) == 0) return line.substr(word.size() + 1);
  }
  return std::string();
}

// Whether the child said it removed the file. Read from its output where what is left cannot tell: another
// program without the sandbox that ends meanwhile takes what no process holds as well.
bool removedBy(const lumtest::ChildRun& run, const std::string& path) {
  return run.output.find("[ ENGINE   ] removed " + path + ",") != std::string::npos;
}

// The engine-like files a case made in /dev/shm, removed when it ends, passed or not.
struct SharedMemoryFiles {
  std::vector<std::string> paths;
  ~SharedMemoryFiles() {
    for (const std::string& path : paths) ::unlink(path.c_str());
  }
};

TEST(HomeEnd, WithTheEnginesSandboxOffTheSharedMemoryItsRenderersLeftGoesWithTheProgram) {
  SharedMemoryFiles made;
  // There before the program, held by none: another program's, which it leaves alone.
  std::string before = "/dev/shm/.org.chromium.Chromium.XXXXXX";
  const int beforeFile = ::mkstemp(before.data());
  ASSERT_GE(beforeFile, 0);
  ::close(beforeFile);
  made.paths.push_back(before);

  struct Case {
    const char* sandboxOff;  // QTWEBENGINE_DISABLE_SANDBOX
    bool leftGoes;
  } cases[] = {{"1", true}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.sandboxOff ? "the sandbox off" : "the sandbox on");
    const lumtest::ChildRun run = lumtest::runChild(
        lumtest::binaryDir() + "/lum_engineleaver", {},
        {{"TMPDIR", lumtest::tempHome()}, {"QTWEBENGINE_DISABLE_SANDBOX", c.sandboxOff}});
    const std::string left = namedPath(run.output, "left");
    const std::string held = namedPath(run.output, "held");
    const std::string mapped = namedPath(run.output, "mapped");
    made.paths.push_back(left);
    made.paths.push_back(held);
    made.paths.push_back(mapped);
    ASSERT_TRUE(run.finished) << run.output;
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_FALSE(left.empty() || held.empty() || mapped.empty()) << run.output;
    if (c.leftGoes) {
      EXPECT_FALSE(std::filesystem::exists(left)) << run.output;
    } else {
      EXPECT_FALSE(removedBy(run, left)) << run.output;
    }
    // Held open to the program's end, as a file another program is still making.
    EXPECT_FALSE(removedBy(run, held)) << run.output;
    // Mapped by a live process, its descriptor closed, as a region a live engine process uses.
    EXPECT_FALSE(removedBy(run, mapped)) << run.output;
    EXPECT_FALSE(removedBy(run, before)) << run.output;
  }
}

}  // namespace
