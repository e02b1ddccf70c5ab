// The process entry of the browser library: the process's role, the engine's child processes, and the
// browser process's context with the engine's start and stop.
#include "xcefsetting.h"

#include "browser/client_app.h"
#include "browser/client_app_browser.h"
#include "browser/main_context.h"
#include "browser/render_app.h"
#include "cef/engine.h"
#include "cef/path_util.h"
#include "cefengine/engineruntime.h"
#include "switchkeys.h"
#include "xcefsetting_data.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace {

enum class ProcessRole { Browser, Renderer, Other };

ProcessRole DetectProcessRole(const CefCommandLine& command_line) {
  if (!command_line.HasSwitch("type")) return ProcessRole::Browser;
  return command_line.GetSwitchValue("type") == "renderer" ? ProcessRole::Renderer : ProcessRole::Other;
}

CefRefPtr<CefApp> CreateProcessApplication(ProcessRole role) {
  switch (role) {
    case ProcessRole::Browser: return new client::ClientAppBrowser();
    case ProcessRole::Renderer: return new browserview::XCefViewRenderApp();
    case ProcessRole::Other: break;
  }
  return new client::ClientAppOther();
}

// The process DPI awareness of the desktop has no counterpart here (Qt scales by itself), so the
// "process-dpi-awareness" switch changes nothing.
void ApplyProcessDpiAwareness() {}

std::string canonical(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// Whether the engine's children run from the host's own executable: the switch names it, or is present
// and empty (the engine then takes its own executable).
bool HostIsSubprocessProgram(const SwitchStore& store) {
  std::string path;
  if (!store.Find(switches::kBrowserSubprocessPath, &path)) return false;
  if (path.empty()) return true;
  CefString self;
  return CefGetPath(PK_FILE_EXE, self) && canonical(path) == canonical(self.ToString());
}

}  // namespace

int XCefSetting::InitializeContex(void* instance) {
  ApplyProcessDpiAwareness();
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
  const ProcessRole role = DetectProcessRole(*command_line);
  d->application = CreateProcessApplication(role);

  const int exitCode = CefExecuteProcess(d->mainArgs, d->application, nullptr);
  if (exitCode >= 0) return exitCode;

  d->mainArgs.instance = instance;
  d->context = new BrowserProcessContext(d->switches);
  CefSettings settings;
  d->context->FillEngineSettings(settings);
  // Pages are served by the render side of the program the engine's children run: the library's own
  // when that is the host's executable.
  if (HostIsSubprocessProgram(*d->switches)) cefstandin::SetRenderSideApplication(new browserview::XCefViewRenderApp());
  d->context->StartEngine(d->mainArgs, settings, d->application, nullptr);
  return exitCode;
}

void XCefSetting::UnInitializeContex() {
  if (d->context) d->context->StopEngine();
}
