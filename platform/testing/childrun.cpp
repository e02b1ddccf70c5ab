/*
 * Spawns the program without a shell, stdout and stderr on one pipe and stdin on /dev/null, then
 * alternates reading the pipe with non-blocking reaping until the pipe is closed and the child is
 * reaped. At the deadline the child gets SIGKILL once. A run counts as finished only if it was
 * never killed.
 */
#include "childrun.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lumtest {
namespace {

// A variable named in extra replaces every inherited entry of that name: with extra {PATH: "/x"},
// environ's PATH line is dropped and "PATH=/x" is appended.
std::vector<std::string> mergedEnvironment(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (extra.find(name) == extra.end()) merged.push_back(text);
  }
  for (const auto& [name, value] : extra) merged.push_back(name + "=" + value);
  return merged;
}

// The pointers point into texts, so they stay valid only while texts lives unchanged; the null at
// the end is what posix_spawn expects.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> list;
  for (auto& text : texts) list.push_back(text.data());
  list.push_back(nullptr);
  return list;
}

}  // namespace

// Plain POSIX calls: the shared test environment stays free of libraries that change a test program's
// signal state when they load.
ChildRun runChild(const std::string& program, const std::vector<std::string>& arguments,
                  const std::map<std::string, std::string>& environment, int limitMs) {
  ChildRun run;
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return run;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> envp = mergedEnvironment(environment);
  std::vector<char*> argvPointers = pointers(argv);
  std::vector<char*> envpPointers = pointers(envp);
  pid_t pid = 0;
  const int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argvPointers.data(), envpPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (error != 0) {
    ::close(pipeEnds[0]);
    return run;
  }
  run.started = true;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  bool open = true;     // the pipe still delivers output
  bool reaped = false;  // the child has ended and is waited for
  bool killed = false;
  int status = 0;
  while (open || !reaped) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // After the deadline a reaped child stops the reading, because a descendant still holding the
    // pipe may keep it open indefinitely.
    if (left.count() <= 0) {
      if (!reaped && !killed) {
        ::kill(pid, SIGKILL);
        killed = true;
      } else if (reaped) {
        open = false;  // the child is gone; whatever still holds the pipe is not waited for
      }
    }
    if (open) {
      pollfd entry{pipeEnds[0], POLLIN, 0};
      // While time is left, waits of at most 20 ms let waitpid notice the child's end promptly.
      const int ready = ::poll(&entry, 1, left.count() <= 0 ? 100 : static_cast<int>(std::min<long>(left.count(), 20)));
      if (ready > 0) {
        char buffer[4096];
        const ssize_t count = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (count > 0) {
          run.output.append(buffer, static_cast<size_t>(count));
        } else if (count == 0 || errno != EINTR) {
          open = false;
        }
      } else if (ready == 0 && killed) {
        open = false;
      }
    }
    if (!reaped) {
      // Blocks once the pipe is done, since only the child's end remains to wait for.
      const pid_t done = ::waitpid(pid, &status, open ? WNOHANG : 0);
      if (done == pid || (done < 0 && errno != EINTR)) reaped = true;
    }
  }
  ::close(pipeEnds[0]);
  if (!killed) {
    run.finished = true;
    // A child ended by signal 11 gives 256 + 11 = 267.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 256 + WTERMSIG(status);
  }
  return run;
}

}  // namespace lumtest
