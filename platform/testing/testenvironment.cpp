#include "testenvironment.h"

#include "engineleftovers.h"
#include "processtree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace lumtest {
namespace {

std::string& homeStore() {
  static std::string home;
  return home;
}

// The home a death test's child shares with the program that started it, and leaves to it.
std::string& inheritedHome() {
  static std::string home;
  return home;
}

void setFolder(const char* variable, const std::string& path, mode_t mode) {
  std::filesystem::create_directories(path);
  ::chmod(path.c_str(), mode);
  ::setenv(variable, path.c_str(), 1);
}

class TestsEnd : public ::testing::Environment {
 public:
  void add(std::function<void()> work) { work_.push_back(std::move(work)); }
  void TearDown() override {
    while (!work_.empty()) {
      std::function<void()> work = std::move(work_.back());
      work_.pop_back();
      work();
    }
  }

 private:
  std::vector<std::function<void()>> work_;
};

// The programs the cases started detached run on in the home's folders after them: the classroom's
// LogShipService writes its result into the settings once its upload is over, and would make the home's
// folders anew after they went, where nothing removes them. They get a while to end; what still runs then
// is ended, and named.
void endDetachedPrograms(const std::string& home) {
  constexpr auto kGrace = std::chrono::seconds(60);
  const auto deadline = std::chrono::steady_clock::now() + kGrace;
  std::vector<ProcessRecord> running = detachedProgramsOfHome(home);
  while (!running.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    running = detachedProgramsOfHome(home);
  }
  for (const ProcessRecord& process : running) {
    if (processEnded(process)) continue;
    std::fprintf(stderr, "[ LEFTOVER ] %s still ran %lld s after the cases: ended\n", commandLineText(process).c_str(),
                 static_cast<long long>(kGrace.count()));
    ::kill(process.pid, SIGKILL);
  }
  const auto killed = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (const ProcessRecord& process : running) {
    while (!processEnded(process) && std::chrono::steady_clock::now() < killed)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string fromEnvironment(const char* variable, const std::string& fallback) {
  const char* value = std::getenv(variable);
  return value && *value ? value : fallback;
}

// The program (or the programs its cases start) runs the browser engine without its sandbox, whose
// renderers then leave shared-memory files in /dev/shm when the engine ends one in their making
// (engineleftovers.h).
bool engineSandboxOff() { return !fromEnvironment("QTWEBENGINE_DISABLE_SANDBOX", "").empty(); }

// The engine's shared-memory files that were there before the program, which are not its own.
std::set<std::string>& engineSharedMemoryBefore() {
  static std::set<std::string> names;
  return names;
}

// What the program's unsandboxed engine left in /dev/shm goes with its home, named; a file another
// program is making is held open by it and stays.
void removeEngineSharedMemoryLeft() {
  for (const std::string& path : removeLeftEngineSharedMemory(engineSharedMemoryBefore()))
    std::fprintf(stderr, "[ ENGINE   ] removed %s, left by a renderer the engine ended without its sandbox\n",
                 path.c_str());
}

}  // namespace

const std::string& tempHome() { return homeStore().empty() ? inheritedHome() : homeStore(); }

void atTestsEnd(std::function<void()> work) {
  // GoogleTest tears down every environment it holds when the cases are over, also one added while they ran.
  static TestsEnd* const end = static_cast<TestsEnd*>(::testing::AddGlobalTestEnvironment(new TestsEnd));
  end->add(std::move(work));
}

void isolateHome() {
  // A death test in its own style runs the program again for its one case, in a child that ends by the
  // case's own exit: that child keeps the home of the program that started it, which removes it, where a
  // home of its own would be left behind.
  if (!GTEST_FLAG_GET(internal_run_death_test).empty()) {
    if (const char* inherited = std::getenv("HOME")) inheritedHome() = inherited;
    return;
  }
  std::string base = fromEnvironment("TMPDIR", "/tmp");
  std::string pattern = base + "/lumtest-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    throw std::runtime_error("cannot create the temporary home folder under " + base);
  }
  homeStore() = pattern;
  if (engineSandboxOff()) engineSharedMemoryBefore() = engineSharedMemoryNames();
  ::setenv("HOME", pattern.c_str(), 1);
  setFolder("XDG_CONFIG_HOME", pattern + "/.config", 0700);
  setFolder("XDG_DATA_HOME", pattern + "/.local/share", 0700);
  setFolder("XDG_CACHE_HOME", pattern + "/.cache", 0700);
  setFolder("XDG_RUNTIME_DIR", pattern + "/runtime", 0700);
  // With no sound server GStreamer's automatic audio sink tries JACK, whose library leaves its database in
  // /dev/shm (jack_db-<uid>), outside every folder a test owns; the sounds still play to their end on the
  // silent sink. The programs rank JACK so themselves at their start (platform::rankJackElements); the
  // test programs play the classroom's sounds without that start. The programs a test starts inherit this.
  ::setenv("GST_PLUGIN_FEATURE_RANK", "jackaudiosink:NONE,jackaudiosrc:NONE", 1);
}

void removeHome() {
  if (homeStore().empty()) return;
  endDetachedPrograms(homeStore());
  if (engineSandboxOff()) removeEngineSharedMemoryLeft();
  std::error_code ignored;
  std::filesystem::remove_all(homeStore(), ignored);
  homeStore().clear();
}

std::string binaryDir() { return fromEnvironment("LUM_TEST_BIN_DIR", "."); }

std::string sourceDir() { return fromEnvironment("LUM_SOURCE_DIR", "."); }

}  // namespace lumtest
