#include "platform/process.h"

#include "platform/paths.h"
#include "platform/plaintext.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <pthread.h>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

// argv and envp arrays for exec, owning their texts.
class ExecArguments {
 public:
  ExecArguments(const std::string& program, const std::vector<std::string>& arguments,
                const EnvironmentList& extraEnvironment) {
    texts_.push_back(program);
    for (const auto& argument : arguments) texts_.push_back(argument);
    argumentCount_ = texts_.size();
    for (char** entry = environ; entry && *entry; ++entry) {
      std::string text(*entry);
      auto eq = text.find('=');
      std::string key = eq == std::string::npos ? text : text.substr(0, eq);
      bool replaced = std::any_of(extraEnvironment.begin(), extraEnvironment.end(),
                                  [&](const auto& pair) { return pair.first == key; });
      if (!replaced) texts_.push_back(text);
    }
    for (const auto& pair : extraEnvironment) texts_.push_back(pair.first + "=" + pair.second);
    for (size_t i = 0; i < texts_.size(); ++i) {
      if (i == argumentCount_) argv_.push_back(nullptr);
      argv_.push_back(texts_[i].data());
    }
    if (argumentCount_ == texts_.size()) argv_.push_back(nullptr);
    argv_.push_back(nullptr);
  }

  char** argv() { return argv_.data(); }
  char** envp() { return argv_.data() + argumentCount_ + 1; }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> argv_;
  size_t argumentCount_ = 0;
};

// What a spawned program starts with besides its arguments: the working folder asked for, SIGPIPE at its
// default (this process may ignore it), no descriptor of the caller's but the standard streams, and for a
// detached program also an empty signal mask and /dev/null for its standard streams.
class SpawnSetup {
 public:
  SpawnSetup(const StartOptions& options, bool detached) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
    short flags = POSIX_SPAWN_SETSIGDEF;
    if (detached) {
      // A detached program keeps none of the caller's standard streams: it runs on its own, with no
      // console, and must not write into the starter's output or hold its pipes open.
      null_ = ::open("/dev/null", O_RDWR | O_CLOEXEC);
      if (null_ >= 0) {
        for (int stream = 0; stream <= 2; ++stream) posix_spawn_file_actions_adddup2(&actions_, null_, stream);
      }
      sigset_t none;
      sigemptyset(&none);
      posix_spawnattr_setsigmask(&attributes_, &none);
      flags |= POSIX_SPAWN_SETSIGMASK;
    }
    // Not every descriptor of this process is closed on exec: the engine's sockets, shared memory and
    // pipes, and whatever a library opened without the flag. A program holding a copy of a listening
    // socket keeps its port taken after this process closed it, and one holding a connection keeps the
    // peer from seeing its end; so the program gets the standard streams and nothing else.
    error_ = posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    if (!options.workingDirectory.empty()) {
      posix_spawn_file_actions_addchdir_np(&actions_, options.workingDirectory.c_str());
    }
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    posix_spawnattr_setflags(&attributes_, flags);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
    if (null_ >= 0) ::close(null_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // 0, or the error that keeps the setup from being what a program may be started with.
  int error() const { return error_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
  int null_ = -1;
  int error_ = 0;
};

int spawn(const std::string& program, const std::vector<std::string>& arguments, const StartOptions& options,
          pid_t* pid) {
  ExecArguments exec(program, arguments, options.environment);
  SpawnSetup setup(options, false);
  if (setup.error() != 0) return setup.error();
  return program.find('/') == std::string::npos
             ? posix_spawnp(pid, program.c_str(), setup.actions(), setup.attributes(), exec.argv(), exec.envp())
             : posix_spawn(pid, program.c_str(), setup.actions(), setup.attributes(), exec.argv(), exec.envp());
}

bool readWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

std::string baseName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string executableOf(long pid) {
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  std::vector<char> buffer(4096);
  ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size() - 1);
  if (length <= 0) return std::string();
  std::string path(buffer.data(), static_cast<size_t>(length));
  const std::string deleted = " (deleted)";
  if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
    path.resize(path.size() - deleted.size());
  }
  return path;
}

bool isExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The path exec gets: names with '/' as they are, others looked up in PATH.
std::string resolveProgram(const std::string& program) {
  if (program.empty()) return std::string();
  if (program.find('/') != std::string::npos) return program;
  const char* pathList = std::getenv("PATH");
  std::string paths = pathList ? pathList : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= paths.size()) {
    size_t end = paths.find(':', start);
    if (end == std::string::npos) end = paths.size();
    std::string folder = paths.substr(start, end - start);
    std::string candidate = joinPath(folder.empty() ? "." : folder, program);
    if (isExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return std::string();
}

void decodeStatus(int status, RunResult& result) {
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
    result.exitCode = 128 + result.signal;
  }
}

// A detached start: the program, its arguments and what the spawn does, and the answer the intermediate
// process writes back.
struct DetachedSpawn {
  const char* path;
  char* const* argv;
  char* const* envp;
  const posix_spawn_file_actions_t* actions;
  const posix_spawnattr_t* attributes;
  pid_t pid = -1;
  int error = 0;
};

// The intermediate process. It shares the caller's memory, the caller's thread waiting until it ends, and
// writes its answer straight into the request: the spawn returns once the program runs (or with the
// error its start met).
int spawnAndLeave(void* data) {
  auto* request = static_cast<DetachedSpawn*>(data);
  ::setsid();
  request->error = ::posix_spawn(&request->pid, request->path, request->actions, request->attributes,
                                 request->argv, request->envp);
  ::_exit(0);
}

// Runs the intermediate and reaps it; 0 or the error of the start.
int startIntermediate(DetachedSpawn& request) {
  constexpr size_t kStackSize = 256 * 1024;
  void* stack = ::mmap(nullptr, kStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return errno;
  // No signal handler may run in the intermediate: it would run on the caller's memory.
  sigset_t all, previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t middle = ::clone(spawnAndLeave, static_cast<char*>(stack) + kStackSize,
                               CLONE_VM | CLONE_VFORK | SIGCHLD, &request);
  const int cloneError = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  int error = 0;
  if (middle < 0) {
    error = cloneError;
  } else {
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    error = request.error;
    if (error == 0 && request.pid <= 0) error = ECHILD;
  }
  ::munmap(stack, kStackSize);
  return error;
}

}  // namespace

long startDetached(const std::string& program, const std::vector<std::string>& arguments,
                   const StartOptions& options) {
  // The program is started by an intermediate process that ends as soon as the program runs, so the
  // program is adopted by init and the caller only reaps the intermediate. The intermediate shares the
  // caller's memory and the program is spawned without copying it either: starting from a big process
  // (the launcher with its browser engine) costs no copy of its page tables. Everything is prepared here.
  std::string path = resolveProgram(program);
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  ExecArguments exec(program, arguments, options.environment);
  SpawnSetup setup(options, true);
  if (setup.error() != 0) {
    errno = setup.error();
    return -1;
  }
  DetachedSpawn request{path.c_str(), exec.argv(), exec.envp(), setup.actions(), setup.attributes()};
  long id = -1;
  const int error = startIntermediate(request);
  if (error == 0) id = static_cast<long>(request.pid);
  if (id < 0) errno = error ? error : ECHILD;
  return id;
}

bool openWithDesktop(const std::string& target) { return startDetached("xdg-open", {target}) > 0; }

RunResult runProcess(const std::string& program, const std::vector<std::string>& arguments, int timeoutMs,
                     const StartOptions& options) {
  RunResult result;
  if (timeoutMs <= 0) {
    long pid = startDetached(program, arguments, options);
    result.started = pid > 0;
    result.stillRunning = result.started;
    if (!result.started) result.error = errno ? errno : ENOENT;
    return result;
  }
  pid_t pid = 0;
  int error = spawn(program, arguments, options, &pid);
  if (error != 0) {
    result.error = error;
    return result;
  }
  result.started = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      result.finished = true;
      decodeStatus(status, result);
      return result;
    }
    if (done < 0 && errno != EINTR) {
      result.finished = true;
      return result;
    }
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  result.stillRunning = true;
  // Reap it whenever it ends, so no zombie stays behind.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return result;
}

long processOwner(long pid) {
  struct stat info {};
  std::string path = "/proc/" + std::to_string(pid);
  if (::stat(path.c_str(), &info) != 0) return -1;
  return static_cast<long>(info.st_uid);
}

std::vector<ProcessEntry> userProcesses() {
  std::vector<ProcessEntry> entries;
  DIR* proc = ::opendir("/proc");
  if (!proc) return entries;
  const long self = static_cast<long>(::getuid());
  while (dirent* item = ::readdir(proc)) {
    const char* name = item->d_name;
    if (!*name || !std::all_of(name, name + std::strlen(name), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    long pid = std::strtol(name, nullptr, 10);
    if (processOwner(pid) != self) continue;
    std::string path = executableOf(pid);
    if (path.empty()) continue;
    entries.push_back({pid, baseName(path), path});
  }
  ::closedir(proc);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
  return entries;
}

std::vector<long> findProcessesByName(const std::string& name, bool caseSensitive, bool includeSelf) {
  std::vector<long> ids;
  if (name.empty()) return ids;
  const long self = static_cast<long>(::getpid());
  for (const auto& entry : userProcesses()) {
    if (!includeSelf && entry.pid == self) continue;
    bool same = caseSensitive ? entry.name == name : equalsIgnoringAsciiCase(entry.name, name);
    if (same) ids.push_back(entry.pid);
  }
  return ids;
}

bool killProcess(long pid) {
  if (pid <= 0 || pid == static_cast<long>(::getpid())) return false;
  if (processOwner(pid) != static_cast<long>(::getuid())) return false;
  return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

std::vector<std::string> processArguments(long pid) {
  std::vector<std::string> arguments;
  if (processOwner(pid) != static_cast<long>(::getuid())) return arguments;
  std::string text;
  if (!readWholeFile("/proc/" + std::to_string(pid) + "/cmdline", text)) return arguments;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    arguments.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

std::vector<std::string> splitCommandLine(const std::string& commandLine) {
  std::vector<std::string> arguments;
  std::string current;
  bool inArgument = false;
  bool quoted = false;
  size_t i = 0;
  while (i < commandLine.size()) {
    char c = commandLine[i];
    if ((c == ' ' || c == '\t') && !quoted) {
      if (inArgument) {
        arguments.push_back(current);
        current.clear();
        inArgument = false;
      }
      ++i;
      continue;
    }
    inArgument = true;
    if (c == '\\') {
      size_t count = 0;
      while (i < commandLine.size() && commandLine[i] == '\\') {
        ++count;
        ++i;
      }
      if (i < commandLine.size() && commandLine[i] == '"') {
        current.append(count / 2, '\\');
        if (count % 2 == 1) {
          current.push_back('"');
          ++i;
        }
      } else {
        current.append(count, '\\');
      }
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
      ++i;
      continue;
    }
    current.push_back(c);
    ++i;
  }
  if (inArgument) arguments.push_back(current);
  return arguments;
}

}  // namespace platform
