#include "threadstacks.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace lumtest {
namespace {

std::string findGdb() {
  const char* path = std::getenv("PATH");
  std::string folders = path && *path ? path : "/usr/bin:/bin";
  size_t begin = 0;
  while (begin <= folders.size()) {
    const size_t end = std::min(folders.find(':', begin), folders.size());
    const std::string candidate = folders.substr(begin, end - begin) + "/gdb";
    if (end > begin && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    begin = end + 1;
  }
  return {};
}

}  // namespace

void printThreadStacks(std::chrono::seconds limit) {
  const std::string gdb = findGdb();
  if (gdb.empty()) return;
  // Everything the child needs is made before it is forked: it may only call what is safe after a fork
  // of a process with threads.
  const std::string pid = std::to_string(::getpid());
  std::vector<std::string> arguments = {gdb, "-batch", "-nx", "-q",
                                        "-iex", "set debuginfod enabled off",
                                        "-p", pid,
                                        "-ex", "thread apply all bt"};
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int go[2];
  if (::pipe2(go, O_CLOEXEC) != 0) return;
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(go[0]);
    ::close(go[1]);
    return;
  }
  if (child == 0) {
    // Waits for the leave to trace, then runs gdb with its output on this program's stderr.
    char byte;
    while (::read(go[0], &byte, 1) < 0) {
    }
    const int nothing = ::open("/dev/null", O_RDONLY);
    if (nothing >= 0) ::dup2(nothing, STDIN_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(go[0]);
  // Where Yama restricts tracing to a process's descendants, a child may trace its parent only when
  // named by it; without Yama the call fails and nothing is needed.
  ::prctl(PR_SET_PTRACER, static_cast<unsigned long>(child), 0, 0, 0);
  const char byte = 1;
  (void)!::write(go[1], &byte, 1);
  ::close(go[1]);
  // Past the limit gdb is asked to go (it detaches first, so this process runs on to end itself), then
  // ended.
  const auto asked = std::chrono::steady_clock::now() + limit;
  const auto ended = asked + std::chrono::seconds(3);
  int status = 0;
  bool askedToGo = false;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= ended) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      break;
    }
    if (now >= asked && !askedToGo) {
      ::kill(child, SIGTERM);
      askedToGo = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace lumtest
