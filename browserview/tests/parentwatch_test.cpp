// The engine's children end with their browser process: a host killed outright leaves none behind.
#include "processtree.h"
#include "testenvironment.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

// Starts the host test program holding one loaded page; its standard output comes through the pipe. It
// makes its home below this program's, as it is killed before it could remove it.
pid_t startHoldingHost(int& output) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const std::string program = lumtest::binaryDir() + "/browserview_engine_host";
  const std::string temp = lumtest::tempHome();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::setenv("LUM_ENGINE_HOST_MODE", "hold", 1);
    ::setenv("TMPDIR", temp.c_str(), 1);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  output = fds[0];
  return pid;
}

bool readReady(int fd) {
  std::string text;
  char buffer[256];
  ssize_t n = 0;
  while (text.find("ready") == std::string::npos && (n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, n);
  return text.find("ready") != std::string::npos;
}

TEST(ParentWatch, TheEngineChildrenEndWhenTheHostIsKilled) {
  int output = -1;
  const pid_t host = startHoldingHost(output);
  ASSERT_GT(host, 0);
  const bool ready = readReady(output);
  const auto children = lumtest::descendantsOf(host);
  ::kill(host, SIGKILL);
  int status = 0;
  ::waitpid(host, &status, 0);
  ::close(output);
  ASSERT_TRUE(ready);
  ASSERT_FALSE(children.empty());

  const auto killedAt = std::chrono::steady_clock::now();
  auto allEnded = [&] {
    for (const auto& child : children) {
      if (!lumtest::processEnded(child)) return false;
    }
    return true;
  };
  // The limit only keeps a broken watch from hanging the test.
  while (!allEnded() && std::chrono::steady_clock::now() - killedAt < std::chrono::seconds(20)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killedAt).count();
  std::printf("%zu engine children ended %lld ms after the host was killed\n", children.size(),
              static_cast<long long>(ms));
  for (const auto& child : children) {
    EXPECT_TRUE(lumtest::processEnded(child)) << lumtest::commandLineText(child);
    if (!lumtest::processEnded(child)) ::kill(child.pid, SIGKILL);  // our own, left behind
  }
}

}  // namespace
