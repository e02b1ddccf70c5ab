#include "cefengine/enginechild.h"

#include "cef/commandline.h"
#include "subprocess.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace cefstandin {

// The watch cannot be a thread: the engine's zygote checks that it is single-threaded, and renderers fork
// from it. One check after arming catches a parent that went before.
bool WatchParentProcess() {
  const pid_t parent = ::getppid();
  if (parent == 1) return false;
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return false;
  return ::getppid() == parent;
}

int RunWatchedEngineChild() {
  if (!WatchParentProcess()) return 0;
  CefRefPtr<CefCommandLine> line = CefCommandLine::GetGlobalCommandLine();
  if (line->GetSwitchValue("type").empty()) return -1;
  std::vector<CefString> arguments;
  line->GetArgv(arguments);
  std::vector<std::string> argv;
  for (const CefString& argument : arguments) argv.push_back(argument.ToString());
  RestartWithChildSwitches(argv);
  return RunEngineProcessMain(argv);
}

}  // namespace cefstandin
