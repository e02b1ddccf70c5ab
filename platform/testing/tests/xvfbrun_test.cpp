// platform/testing/xvfbrun killed outright: as ctest's time-out kills a test (the run's whole process tree
// with SIGKILL, no trap runs) and as `timeout -s KILL` does (the process group it started the run in).
// Nothing of the run stays: its folder in the temp folder, the manager's session bus's socket, the X
// server's socket, or a process of the groups it started (the settings services a bus starts leave the
// run's tree, and wrote into its removed folder again). And a manager's service that writes into the
// manager's home while the run removes its folder keeps neither the program from running nor the folder
// from going at the end.
#include "childrun.h"
#include "processtree.h"
#include "testenvironment.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The command's path on PATH, empty when it is not installed.
std::string installedPath(const std::string& command) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (!folder.empty() && ::access((folder + "/" + command).c_str(), X_OK) == 0) return folder + "/" + command;
  }
  return std::string();
}

bool installed(const std::string& command) { return !installedPath(command).empty(); }

bool waitFor(const std::function<bool()>& condition, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The process group of a process, 0 when it is gone.
pid_t groupOf(pid_t pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::stringstream fields(stat.substr(close + 2));
  std::string state;
  pid_t parent = 0;
  pid_t group = 0;
  fields >> state >> parent >> group;
  return state == "Z" ? 0 : group;
}

// The living processes of the groups, by their command lines.
std::vector<std::string> processesOfGroups(const std::set<pid_t>& groups) {
  std::vector<std::string> found;
  DIR* proc = ::opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0 || groups.count(groupOf(pid)) == 0) continue;
    std::string command = readFile("/proc/" + std::to_string(pid) + "/cmdline");
    for (char& c : command) {
      if (c == '\0') c = ' ';
    }
    found.push_back(std::to_string(pid) + " " + command);
  }
  ::closedir(proc);
  return found;
}

// The paths of the Unix sockets the process listens on or holds ("@..." for an abstract one).
std::vector<std::string> socketPathsOf(pid_t pid) {
  std::set<std::string> inodes;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const auto& fd : fs::directory_iterator(fds, error)) {
    const std::string target = fs::read_symlink(fd.path(), error).string();
    if (target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
  }
  std::vector<std::string> paths;
  std::ifstream table("/proc/net/unix");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::stringstream fields(line);
    std::string slot, references, protocol, flags, type, state, inode, path;
    fields >> slot >> references >> protocol >> flags >> type >> state >> inode >> path;
    if (!path.empty() && inodes.count(inode)) paths.push_back(path);
  }
  return paths;
}

bool listenedOn(const std::string& path) {
  std::ifstream table("/proc/net/unix");
  for (std::string line; std::getline(table, line);) {
    if (line.size() > path.size() && line.compare(line.size() - path.size() - 1, std::string::npos, " " + path) == 0)
      return true;
  }
  return false;
}

// What is below the folder. The watcher may be removing it meanwhile: a walk that lost an entry under it
// counts as not empty yet, and the caller asks again.
std::vector<std::string> entriesOf(const std::string& folder) {
  std::vector<std::string> entries;
  std::error_code error;
  fs::recursive_directory_iterator entry(folder, error);
  for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    entries.push_back(entry->path().string());
  }
  if (error && fs::exists(folder)) entries.push_back(folder + " (changed while it was listed)");
  return entries;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

enum class Kill { Tree, Group };

TEST(XvfbRun, KilledOutrightItLeavesNothingOfTheRunUnderEachManager) {
  struct Case {
    const char* manager;
    const char* command;  // what must be installed
    Kill kill;
  } cases[] = {
      {"openbox", "openbox", Kill::Tree},    {"xfwm4", "xfwm4", Kill::Tree},  {"xfwm4", "xfwm4", Kill::Group},
      {"metacity", "metacity", Kill::Tree}, {"metacity", "metacity", Kill::Group}, {"icewm", "icewm", Kill::Tree},
  };
  const std::string script = lumtest::sourceDir() + "/platform/testing/xvfbrun";
  int count = 0;
  for (const Case& c : cases) {
    const std::string name = std::string(c.manager) + (c.kill == Kill::Tree ? ", its tree killed" : ", its group killed");
    SCOPED_TRACE(name);
    if (!installed(c.command)) {
      std::cout << "[ SKIPPED  ] " << name << ": " << c.command << " is not installed\n";
      continue;
    }
    const std::string folder = lumtest::tempHome() + "/xvfbrun-" + std::to_string(++count);
    const std::string temp = folder + "/tmp";
    const std::string ready = folder + "/display";
    fs::create_directories(temp);

    // The program writes the display's number once it runs, then stays until the display goes.
    std::vector<std::string> arguments = {
        script, "--manager", c.manager, "sh", "-c",
        "echo \"${DISPLAY#:}\" > \"$1.new\" && mv \"$1.new\" \"$1\" && exec xprop -spy -root _NET_ACTIVE_WINDOW",
        "sh", ready};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::string tempVariable = "TMPDIR=" + temp;
    std::vector<char*> environment{tempVariable.data()};
    for (char** variable = environ; *variable; ++variable) {
      if (std::string(*variable).rfind("TMPDIR=", 0) != 0) environment.push_back(*variable);
    }
    environment.push_back(nullptr);
    const std::string log = folder + "/run.log";
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    const pid_t run = ::fork();
    ASSERT_GE(run, 0);
    if (run == 0) {
      // A group of its own, as timeout and ctest start what they run.
      ::setpgid(0, 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::execve(argv[0], argv.data(), environment.data());
      ::_exit(127);
    }
    ::close(out);
    const bool started = waitFor([&] { return fs::exists(ready); }, 90);
    std::set<pid_t> groups;
    std::set<std::string> busSockets;
    for (const lumtest::ProcessRecord& process : lumtest::descendantsOf(run)) {
      if (const pid_t group = groupOf(process.pid)) groups.insert(group);
      if (fs::path(process.exe).filename() == "dbus-daemon") {
        for (const std::string& path : socketPathsOf(process.pid)) {
          if (path[0] != '@') busSockets.insert(path);
        }
      }
    }
    const std::string display = readFile(ready).substr(0, readFile(ready).find('\n'));

    if (c.kill == Kill::Tree) {
      // As ctest's time-out: the run stopped, everything below it killed, then the run.
      ::kill(run, SIGSTOP);
      for (const lumtest::ProcessRecord& process : lumtest::descendantsOf(run)) ::kill(process.pid, SIGKILL);
      ::kill(run, SIGKILL);
    } else {
      ::kill(-run, SIGKILL);
    }
    int status = 0;
    ::waitpid(run, &status, 0);
    ASSERT_TRUE(started) << "the program did not start under xvfbrun:\n" << readFile(log);
    ASSERT_FALSE(display.empty());

    // What the run started ends; once nothing of it can write any more, nothing of it stays.
    EXPECT_TRUE(waitFor([&] { return processesOfGroups(groups).empty(); }, 30))
        << "still running:" << joined(processesOfGroups(groups));
    const std::string xSocket = "/tmp/.X11-unix/X" + display;
    const auto left = [&] {
      std::vector<std::string> found = entriesOf(temp);
      if (fs::exists(xSocket) && !listenedOn(xSocket)) found.push_back(xSocket);
      for (const std::string& path : busSockets) {
        if (fs::exists(path)) found.push_back(path);
      }
      return found;
    };
    EXPECT_TRUE(waitFor([&] { return left().empty(); }, 30)) << "left behind:" << joined(left());

    // Whatever the run left is the test's to end.
    for (pid_t group : groups) ::kill(-group, SIGKILL);
  }
}

// kwin's services write their settings into the manager's home a while after kwin has taken the display,
// which is when the run removes its folder: here openbox runs with such a service beside it, which keeps
// writing into a settings folder of many files, one a millisecond, and makes it again where it went.
TEST(XvfbRun, AManagersServiceWritingIntoItsHomeKeepsNeitherTheProgramFromRunningNorTheFolderFromGoing) {
  const std::string openbox = installedPath("openbox");
  if (openbox.empty()) GTEST_SKIP() << "openbox is not installed";
  const std::string folder = lumtest::tempHome() + "/xvfbrun-writer";
  const std::string bin = folder + "/bin";
  const std::string temp = folder + "/tmp";
  const std::string pace = folder + "/pace";
  fs::create_directories(bin);
  fs::create_directories(temp);
  ASSERT_EQ(::mkfifo(pace.c_str(), 0600), 0);
  const std::string written = folder + "/written";
  {
    std::ofstream stub(bin + "/openbox");
    stub << "#!/bin/bash\n"
            "settings=$HOME/.config/settings\n"
            "mkdir -p \"$settings\"\n"
            "for n in $(seq 1000); do : >\"$settings/$n\"; done\n"
            "(\n"
            "  exec 9<>'" << pace << "'\n"
            "  : >'" << written << "'\n"
            "  n=0\n"
            "  while :; do\n"
            "    n=$((n % 1000 + 1))\n"
            "    : >\"$settings/$n\" 2>/dev/null || mkdir -p \"$settings\"\n"
            "    read -t 0.001 -u 9 || :\n"
            "  done\n"
            ") </dev/null >/dev/null 2>&1 &\n"
            "exec '" << openbox << "' \"$@\"\n";
  }
  fs::permissions(bin + "/openbox", fs::perms::owner_all);
  const char* path = std::getenv("PATH");

  // The program says it ran and ends with an exit code of its own, which the run passes on.
  const lumtest::ChildRun run = lumtest::runChild(
      lumtest::sourceDir() + "/platform/testing/xvfbrun",
      {"--manager", "openbox", "sh", "-c", "test -e \"$1\" && echo the program ran; exit 3", "sh", written},
      {{"PATH", bin + ":" + (path ? path : "")}, {"TMPDIR", temp}}, 120000);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_NE(run.output.find("the program ran"), std::string::npos) << run.output;
  EXPECT_EQ(run.exitCode, 3) << run.output;
  // The service went with the manager, and its writes with the run's folder.
  EXPECT_EQ(entriesOf(temp), std::vector<std::string>()) << "left behind:" << joined(entriesOf(temp));
}

}  // namespace
