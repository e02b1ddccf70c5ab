#pragma once

#include "cef/app.h"
#include "cef/refcount.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class QEventLoop;
#include "switchstore.h"

namespace client {
class BrowserWindow;
}

// The browser process's context: engine settings from the switches, engine start and stop, the library's
// own message loop with the registry of live browser windows that can end it, and the download folder.
// At most one per process.
class BrowserProcessContext : public base::RefCountedThreadSafe<BrowserProcessContext> {
 public:
  explicit BrowserProcessContext(scoped_refptr<SwitchStore> switches);

  // The process's context; null before the browser branch of the start-up.
  static BrowserProcessContext* Current();

  // Writes the engine settings that the switches name; every other field keeps the engine's default.
  void FillEngineSettings(CefSettings& settings);
  bool StartEngine(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application,
                   CefSandboxInfo sandbox_info);
  void StopEngine();

  // Runs an event loop on the calling thread until the last browser window goes (with
  // "quit-on-lastwindow-closed"); 0 then, -1 when the loop cannot run.
  int RunMessageLoop();

  void AddBrowserWindow(client::BrowserWindow* window);
  // With "quit-on-lastwindow-closed", removing the last window ends RunMessageLoop.
  void RemoveBrowserWindow(client::BrowserWindow* window);

  // The documents folder + "/" + the file name; empty when there is no documents folder.
  std::string DownloadPath(const std::string& file_name);

  scoped_refptr<SwitchStore> Switches() const { return switches_; }

 private:
  friend class base::RefCountedThreadSafe<BrowserProcessContext>;
  ~BrowserProcessContext();

  std::uint32_t mainThreadId_ = 0;  // the thread of RunMessageLoop; 0 until it runs
  scoped_refptr<SwitchStore> switches_;
  std::mutex windowLock_;  // guards the registry and the loop that a quit ends
  std::map<std::uint64_t, client::BrowserWindow*> windows_;
  QEventLoop* loop_ = nullptr;
};
