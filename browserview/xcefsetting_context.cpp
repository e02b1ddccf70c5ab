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

#include "platform/paths.h"

#include <dlfcn.h>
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

// The render side of another subprocess program: the render library beside that program, loaded into
// this process (the engine runs no render hooks in its render processes). Kept loaded for the process's
// life, as the engine keeps its application.
CefRefPtr<CefApp> LoadRenderLibraryApplication(const std::string& subprocessPath) {
  const size_t slash = subprocessPath.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : subprocessPath.substr(0, slash);
  const std::string library = platform::joinPath(folder, platform::libraryFileName("browserrender.dll"));
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    LOG(WARNING) << "no render library at " << library << ": pages get no page object";
    return nullptr;
  }
  using Factory = CefApp* (*)();
  auto factory = reinterpret_cast<Factory>(::dlsym(handle, "BrowserRender_RenderSideApplication"));
  if (!factory) {
    LOG(WARNING) << library << " has no render side: pages get no page object";
    return nullptr;
  }
  return factory();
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
  // when that is the host's executable, else the render library beside that program.
  if (HostIsSubprocessProgram(*d->switches)) {
    cefstandin::SetRenderSideApplication(new browserview::XCefViewRenderApp());
  } else if (CefRefPtr<CefApp> renderSide = LoadRenderLibraryApplication(settings.browser_subprocess_path)) {
    cefstandin::SetRenderSideApplication(renderSide);
  }
  d->context->StartEngine(d->mainArgs, settings, d->application, nullptr);
  return exitCode;
}

void XCefSetting::UnInitializeContex() {
  if (d->context) d->context->StopEngine();
}
