#include "browserrender_entry.h"

#include "cef/engine.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// The parent watch. It cannot be a thread: the engine's zygote checks that it is single-threaded, and
// renderers fork from it. The kernel ends this process when its parent goes instead, and one check
// after arming catches a parent that went before.
//
// A parent id of 0 is not a lost parent: the engine's sandbox starts its zygote and some helpers as the
// first process of a new PID namespace, whose parent lies outside it and reads as 0 there. The kernel
// signal still follows that parent. Only a parent of 1 (the child was handed to init) means it is gone.
bool watchParentProcess() {
  const pid_t parent = ::getppid();
  if (parent == 1) return false;
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return false;
  return ::getppid() == parent;
}

}  // namespace

int BrowserRender_EntryPoint(void* command_line) {
  (void)command_line;
  if (!watchParentProcess()) return 0;
  // The render side of the pages runs in the browser process, so the child needs no application.
  CefMainArgs args;
  CefExecuteProcess(args, nullptr, nullptr);
  return 0;
}
