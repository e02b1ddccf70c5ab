/*
 * Keeps the browser-process context reachable through an atomic pointer, turns the switch store
 * into engine settings, wraps engine start and stop, and runs a Qt event loop that the window
 * registry can end. windowLock_ guards the window map, loop_ and the thread id together. Because
 * of that, RemoveBrowserWindow can quit the loop only while RunMessageLoop has it published.
 */
#include "browser/main_context.h"

#include "browser/browser_window.h"
#include "cef/engine.h"
#include "cef/logging.h"
#include "cef/path_util.h"
#include "platform/paths.h"
#include "switchkeys.h"
#include "switchstore.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QStandardPaths>

#include <unistd.h>

#include <atomic>

namespace {

// Each constructor sets it. A destructor clears it only while it still points at that object, so
// destroying an older context never erases a newer one.
std::atomic<BrowserProcessContext*> currentContext{nullptr};

// An absent switch leaves the field untouched, so the engine's default stays.
void copySwitch(const SwitchStore& store, const char* key, CefString& field) {
  std::string value;
  if (store.Find(key, &value)) field = value;
}

}  // namespace

BrowserProcessContext::BrowserProcessContext(scoped_refptr<SwitchStore> switches) : switches_(std::move(switches)) {
  currentContext.store(this);
}

BrowserProcessContext::~BrowserProcessContext() {
  BrowserProcessContext* self = this;
  currentContext.compare_exchange_strong(self, nullptr);
}

BrowserProcessContext* BrowserProcessContext::Current() { return currentContext.load(); }

void BrowserProcessContext::FillEngineSettings(CefSettings& settings) {
  const SwitchStore& store = *switches_;
  copySwitch(store, switches::kCachePath, settings.cache_path);
  copySwitch(store, switches::kLogFile, settings.log_file);

  std::string value;
  if (store.Find(switches::kBrowserSubprocessPath, &value)) {
    settings.browser_subprocess_path = value;
  } else {
    // With no switch, the helper is looked for beside the executable; when that folder cannot be
    // found, the root path is used instead.
    CefString folder;
    CefGetPath(PK_DIR_EXE, folder);
    settings.browser_subprocess_path =
        platform::joinPath(folder.ToString(), platform::programFileName("browserhelper.exe"));
    if (folder.empty()) settings.browser_subprocess_path = "/" + platform::programFileName("browserhelper.exe");
  }
  // Only a named folder: a default below the executable would hide the engine's installed data.
  copySwitch(store, switches::kResourceDirPath, settings.resources_dir_path);
  copySwitch(store, switches::kLocalesDirPath, settings.locales_dir_path);
  settings.locale = store.Find(switches::kLocale, &value) ? value : std::string(switches::kDefaultLocale);
  // 0 is the engine's default severity.
  settings.log_severity = 0;
  // Both flags follow the switch's presence alone; its value is never read.
  settings.multi_threaded_message_loop = store.Has(switches::kMultiThreadedMessageLoop) ? 1 : 0;
  settings.windowless_rendering_enabled = store.Has(switches::kOffScreenRenderingEnabled) ? 1 : 0;
}

bool BrowserProcessContext::StartEngine(const CefMainArgs& args, const CefSettings& settings,
                                        CefRefPtr<CefApp> application, CefSandboxInfo sandbox_info) {
  return CefInitialize(args, settings, application, sandbox_info);
}

void BrowserProcessContext::StopEngine() { CefShutdown(); }

int BrowserProcessContext::RunMessageLoop() {
  QEventLoop loop;
  {
    std::lock_guard<std::mutex> lock(windowLock_);
    // The caller's kernel thread id is recorded under the lock together with loop_, so both appear
    // at once to other threads.
    mainThreadId_ = static_cast<std::uint32_t>(::gettid());
    if (mainThreadId_ == 0) {
      LOG(INFO) << "GetCurrentThreadId Failed.";
      return -1;
    }
    loop_ = &loop;
  }
  // exec runs outside the lock, so AddBrowserWindow and RemoveBrowserWindow can take the lock
  // while the loop runs.
  const int result = loop.exec();
  std::lock_guard<std::mutex> lock(windowLock_);
  loop_ = nullptr;
  // Any non-zero exit code of the loop becomes -1.
  return result == 0 ? 0 : -1;
}

void BrowserProcessContext::AddBrowserWindow(client::BrowserWindow* window) {
  std::lock_guard<std::mutex> lock(windowLock_);
  windows_[window->id()] = window;
}

void BrowserProcessContext::RemoveBrowserWindow(client::BrowserWindow* window) {
  std::lock_guard<std::mutex> lock(windowLock_);
  windows_.erase(window->id());
  // No quit is queued before RunMessageLoop has published loop_ or after it has cleared it.
  if (switches_->Has(switches::kQuitOnLastWindowClosed) && windows_.empty() && loop_) {
    // Posted, as the loop's thread may be another than the one that destroys the window.
    QMetaObject::invokeMethod(loop_, "quit", Qt::QueuedConnection);
  }
}

std::string BrowserProcessContext::DownloadPath(const std::string& file_name) {
  const std::string folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
  // An empty string means no download path: either the documents folder is unknown or it could not
  // be created.
  if (folder.empty() || !platform::makeDirectories(folder)) return std::string();
  return folder + "/" + file_name;
}
