#include "platform/paths.h"
#include "platform/process.h"
#include "descriptorlisting.h"
#include "testenvironment.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <thread>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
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

// Descriptors this process holds without close-on-exec, as the engine and some libraries hold theirs: a
// listening socket, a connection accepted on it, a file and both ends of a pipe. The connection's far end
// stands for a peer elsewhere (closed on exec, so no program started here holds it).
class HeldDescriptors {
 public:
  HeldDescriptors() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // A server taking its port again while its old connections linger, as any restarted server does.
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener_, 4) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
    peer_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(peer_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      connection_ = ::accept(listener_, nullptr, nullptr);
    }
    file_ = ::open(joinPath(lumtest::tempHome(), "held.txt").c_str(), O_RDWR | O_CREAT, 0600);
    if (::pipe(pipe_) != 0) pipe_[0] = pipe_[1] = -1;
  }
  ~HeldDescriptors() {
    for (int* fd : {&listener_, &connection_, &peer_, &file_, &pipe_[0], &pipe_[1]}) closeOne(*fd);
  }
  HeldDescriptors(const HeldDescriptors&) = delete;
  HeldDescriptors& operator=(const HeldDescriptors&) = delete;

  // Whether every descriptor was made, and made to stay open across an exec.
  bool complete() const {
    const int held[] = {listener_, connection_, file_, pipe_[0], pipe_[1]};
    return port_ > 0 && std::all_of(std::begin(held), std::end(held), [](int fd) {
             const int flags = ::fcntl(fd, F_GETFD);
             return flags >= 0 && (flags & FD_CLOEXEC) == 0;
           });
  }
  void closeListener() { closeOne(listener_); }
  void closeConnection() { closeOne(connection_); }

  // 0 when a new server can listen on the closed listener's port, else why not.
  int listenAgain() const {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in address = loopback(port_);
    const bool listening =
        ::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(server, 4) == 0;
    const int error = listening ? 0 : errno;
    ::close(server);
    return error;
  }
  // Whether the peer reads the end of the connection within the wait.
  bool peerSeesTheEnd(int waitMs) const {
    pollfd readable{peer_, POLLIN, 0};
    char byte = 0;
    return ::poll(&readable, 1, waitMs) == 1 && ::recv(peer_, &byte, 1, MSG_DONTWAIT) == 0;
  }

 private:
  static sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
  }
  static void closeOne(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  int listener_ = -1;
  int connection_ = -1;
  int peer_ = -1;
  int file_ = -1;
  int pipe_[2] = {-1, -1};
  int port_ = 0;
};

// A program started either way gets the standard streams and none of the caller's other descriptors: a
// port its starter closed is free again while the program runs, and the peer of a connection its starter
// closed sees the end.
TEST(StartedPrograms, HoldOnlyTheirStandardStreams) {
  const std::string program = joinPath(lumtest::binaryDir(), "lum_fdlist");
  struct Way {
    const char* name;
    bool detached;
  } ways[] = {{"startDetached", true}, {"runProcess", false}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    HeldDescriptors held;
    ASSERT_TRUE(held.complete());
    const std::string out = joinPath(lumtest::tempHome(), std::string("fds-") + way.name + ".txt");
    // The program lists its descriptors at once, then runs on until it is ended here.
    long started = -1;
    if (way.detached) {
      started = startDetached(program, {out, "60000"});
      ASSERT_GT(started, 0);
    } else {
      ASSERT_TRUE(runProcess(program, {out, "60000"}, 100).stillRunning);
    }
    const bool listed = waitForFile(out, 20000);
    const lumtest::DescriptorListing listing = lumtest::readDescriptorListing(out);
    const long pid = listed ? listing.pid : started;
    struct Ender {
      long pid;
      ~Ender() {
        if (pid > 0) killProcess(pid);
      }
    } ender{pid};
    ASSERT_TRUE(listed);
    if (started > 0) {
      EXPECT_EQ(listing.pid, started);
    }

    // A program that is waited for shares this process's standard streams.
    std::map<int, std::string> expected = lumtest::detachedStreams();
    if (!way.detached) {
      for (auto& [stream, target] : expected) target = linkTarget("/proc/self/fd/" + std::to_string(stream));
    }
    EXPECT_EQ(listing.descriptors, expected);

    held.closeListener();
    const int listenError = held.listenAgain();
    EXPECT_EQ(listenError, 0) << std::strerror(listenError);
    held.closeConnection();
    EXPECT_TRUE(held.peerSeesTheEnd(10000));
  }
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
