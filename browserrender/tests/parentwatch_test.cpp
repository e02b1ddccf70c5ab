// The engine child's parent watch, on the real subprocess program: a child whose parent lies outside its
// PID namespace (the engine's sandbox starts its zygote so, as the namespace's first process) runs the
// engine's process main, and a child whose parent is killed ends with it, inside such a namespace or not.
#include "processtree.h"
#include "testenvironment.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Starts a program with arguments (no shell); 0 when it cannot be started.
pid_t spawn(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  return ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : 0;
}

// Whether the process holds the engine's resource file open: the engine's process main has begun.
bool runsEngineMain(const lumtest::ProcessRecord& process) {
  const std::string folder = "/proc/" + std::to_string(process.pid) + "/fd";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  bool found = false;
  while (dirent* entry = ::readdir(dir)) {
    char target[4096];
    const ssize_t size = ::readlinkat(::dirfd(dir), entry->d_name, target, sizeof target - 1);
    if (size <= 0) continue;
    target[size] = '\0';
    if (std::string(target).find("qtwebengine_resources.pak") != std::string::npos) found = true;
  }
  ::closedir(dir);
  return found;
}

// Waits (the bound only keeps a broken case from hanging) until the condition holds.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::seconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

struct Launch {
  const char* name;
  std::vector<std::string> namespaces;  // the unshare options between the launcher and its child
};

void PrintTo(const Launch& launch, std::ostream* out) { *out << launch.name; }

class ParentWatch : public testing::TestWithParam<Launch> {};

TEST_P(ParentWatch, ChildRunsTheEngineAndEndsWithItsParent) {
  const std::string helper = lumtest::binaryDir() + "/browserhelper";
  // The launcher (util-linux's unshare with --fork) is the zygote's parent and waits for it.
  std::vector<std::string> arguments = {"/usr/bin/unshare"};
  arguments.insert(arguments.end(), GetParam().namespaces.begin(), GetParam().namespaces.end());
  arguments.insert(arguments.end(), {"--fork", helper, "--type=zygote"});
  const pid_t launcher = spawn(arguments);
  ASSERT_NE(launcher, 0) << "cannot start /usr/bin/unshare";

  std::vector<lumtest::ProcessRecord> children;
  int launcherStatus = -1;
  const bool running = waitUntil(
      [&] {
        children.clear();
        for (const lumtest::ProcessRecord& process : lumtest::descendantsOf(launcher))
          if (process.exe == helper) children.push_back(process);
        for (const lumtest::ProcessRecord& child : children)
          if (runsEngineMain(child)) return true;
        // A launcher that ended (its child gone, or no namespace for this user) ends the wait.
        if (::waitpid(launcher, &launcherStatus, WNOHANG) != launcher) return false;
        children.clear();
        return true;
      },
      std::chrono::seconds(60));
  if (launcherStatus != -1) {
    // unshare's own failure is status 1 with its message above; the zygote's end is its status 0.
    ADD_FAILURE() << (WIFEXITED(launcherStatus) && WEXITSTATUS(launcherStatus) == 0
                          ? "the subprocess program ended before the engine's process main"
                          : "unshare could not make the namespaces (a user namespace must be allowed "
                            "for this user), status " + std::to_string(launcherStatus));
  } else {
    EXPECT_TRUE(running) << "the subprocess program did not come to the engine's process main";
    ::kill(launcher, SIGKILL);
    ::waitpid(launcher, nullptr, 0);
  }
  const bool ended = waitUntil(
      [&] {
        for (const lumtest::ProcessRecord& child : children)
          if (!lumtest::processEnded(child)) return false;
        return true;
      },
      std::chrono::seconds(30));
  EXPECT_TRUE(ended) << "the subprocess program outlived its parent";
  for (const lumtest::ProcessRecord& child : children)
    if (!lumtest::processEnded(child)) ::kill(child.pid, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(
    Launches, ParentWatch,
    testing::Values(Launch{"SameNamespace", {}},
                    Launch{"OwnPidNamespace", {"--user", "--map-root-user", "--pid"}}),
    [](const testing::TestParamInfo<Launch>& info) { return std::string(info.param.name); });

}  // namespace
