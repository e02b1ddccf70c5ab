/*
 * Turns the process-wide switch store into engine command-line switches. The browser process's own
 * line gets the off-screen rendering switches, then every stored switch not excluded. Each child
 * process gets only the keys that the subprocess list names. Each new render process receives the
 * configured page object name in its extra info. With no process context there is no store, and
 * nothing is added from it.
 */
#include "browser/client_app_browser.h"

#include "browser/main_context.h"
#include "switchkeys.h"
#include "switchstore.h"
#include "xcefsetting.h"

#include <algorithm>

namespace client {

namespace {

const char kDisableExtensions[] = "disable-extensions";
const char kDisablePdfExtension[] = "disable-pdf-extension";
const char kDisableSurfaces[] = "disable-surfaces";
const char kEnableBeginFrameScheduling[] = "enable-begin-frame-scheduling";

scoped_refptr<SwitchStore> processSwitches() {
  BrowserProcessContext* context = BrowserProcessContext::Current();
  return context ? context->Switches() : nullptr;
}

}  // namespace

// Keeps each piece between commas unless it is empty, without trimming: "a,,b," gives "a" and "b",
// and "" gives nothing. The loop runs while start <= size so that the piece after the last comma
// is read.
std::vector<std::string> ClientAppBrowser::SplitList(const std::string& text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    if (comma > start) pieces.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return pieces;
}

void ClientAppBrowser::AppendStoredSwitch(CefRefPtr<CefCommandLine> command_line, const SwitchStore& store,
                                          const std::string& key) {
  std::string value;
  if (!store.Find(key, &value)) return;
  // A stored empty value stands for a bare flag; any other value is appended as key=value.
  if (value.empty()) {
    command_line->AppendSwitch(key);
  } else {
    command_line->AppendSwitchWithValue(key, value);
  }
}

void ClientAppBrowser::AppendStoredSwitches(CefRefPtr<CefCommandLine> command_line, const SwitchStore& store) {
  // The custom-switch value names keys that are left off the browser process's own line, alongside
  // the library's own keys.
  const std::vector<std::string> excluded = SplitList(store.Get(switches::kCustomSwitch));
  for (const auto& [key, value] : store.Copy()) {
    if (IsLibrarySwitchKey(key) || std::find(excluded.begin(), excluded.end(), key) != excluded.end()) continue;
    if (value.empty()) {
      command_line->AppendSwitch(key);
    } else {
      command_line->AppendSwitchWithValue(key, value);
    }
  }
}

void ClientAppBrowser::OnBeforeCommandLineProcessing(const CefString& process_type,
                                                     CefRefPtr<CefCommandLine> command_line) {
  // Only the browser process itself, whose process type is empty, is changed here; child lines are
  // handled in OnBeforeChildProcessLaunch.
  if (!process_type.empty() || !command_line) return;
  // Looks at the command line as handed over: a key only the store holds does not count here.
  if (command_line->HasSwitch(switches::kOffScreenRenderingEnabled)) {
    if (!command_line->HasSwitch(kDisableExtensions) && !command_line->HasSwitch(kDisablePdfExtension)) {
      command_line->AppendSwitch(kDisableSurfaces);
    }
    command_line->AppendSwitch(kEnableBeginFrameScheduling);
  }
  if (scoped_refptr<SwitchStore> store = processSwitches()) AppendStoredSwitches(command_line, *store);
}

void ClientAppBrowser::OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) {
  scoped_refptr<SwitchStore> store = processSwitches();
  if (!store || !command_line) return;
  // Each listed key that the store does not hold is skipped inside AppendStoredSwitch.
  for (const std::string& key : SplitList(store->Get(switches::kSubprocessSwitch))) {
    AppendStoredSwitch(command_line, *store, key);
  }
}

void ClientAppBrowser::OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) {
  const std::string name = XCefSetting::IniStance()->GetSwitchValue(switches::kJsObjectName);
  // Appended at the end of the list, so entries already there keep their indexes.
  if (!name.empty() && extra_info) extra_info->SetString(extra_info->GetSize(), name);
}

}  // namespace client
