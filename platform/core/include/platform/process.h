#pragma once

#include <string>
#include <utility>
#include <vector>

// Starting, finding and ending processes. Programs are started with an argument list, never through a
// shell. Finding and ending only ever touch processes of the current user.
namespace platform {

using EnvironmentList = std::vector<std::pair<std::string, std::string>>;

struct StartOptions {
  std::string workingDirectory;  // empty: the caller's
  EnvironmentList environment;   // added to (or replacing in) the caller's environment
};

// Starts a program that outlives the caller and is never its child (so it leaves no zombie behind).
// Its standard streams are /dev/null and it holds no other descriptor of the caller's. A program name
// without '/' is looked up in PATH. Returns the new process id, or -1 when the program could not be
// started.
long startDetached(const std::string& program, const std::vector<std::string>& arguments,
                   const StartOptions& options = {});

// Hands an address or a document's file URL to the desktop's opener (xdg-open), started detached as
// above. Returns whether the opener started; what it then opens is the desktop's business.
bool openWithDesktop(const std::string& target);

struct RunResult {
  bool started = false;       // the program was found and started
  bool finished = false;      // it ended within the time-out
  bool stillRunning = false;  // it was still running when the time-out expired
  int exitCode = 0;           // exit status when it finished (as the parent sees it: 0..255)
  int signal = 0;             // the signal that ended it, if one did
  int error = 0;              // errno of a failed start
};

// Starts a program and waits at most timeoutMs for it. A time-out of 0 does not wait. A program that
// is still running when the wait ends keeps running; it is reaped later without blocking anybody. The
// program shares the caller's standard streams (/dev/null when it is not waited for: a detached start)
// and no other descriptor.
RunResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                     int timeoutMs, const StartOptions& options = {});

struct ProcessEntry {
  long pid = 0;
  std::string name;  // file name of the executable
  std::string path;  // full path of the executable
};

// The processes of the current user.
std::vector<ProcessEntry> userProcesses();

// Ids of the current user's processes whose executable file name equals name exactly (or, when
// caseSensitive is false, without regard to ASCII case). The calling process is left out unless
// includeSelf is true.
std::vector<long> findProcessesByName(const std::string& name, bool caseSensitive = true,
                                      bool includeSelf = false);

// Ends a process of the current user at once (SIGKILL). False for another user's process, one that is
// gone, or the calling process itself.
bool killProcess(long pid);

// The argument list a process of the current user was started with (empty when unreadable).
std::vector<std::string> processArguments(long pid);

// The owner's user id of a process, or -1 when it is gone.
long processOwner(long pid);

// Splits a command-line text into arguments as a Windows program's start-up code does: blanks and tabs
// separate, double quotes group, 2n backslashes before a quote give n backslashes and an opening or
// closing quote, 2n+1 give n backslashes and a literal quote; other backslashes are literal.
std::vector<std::string> splitCommandLine(const std::string& commandLine);

}  // namespace platform
