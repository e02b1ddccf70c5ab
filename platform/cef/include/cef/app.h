#pragma once

#include "cef/client.h"
#include "cef/cefstring.h"
#include "cef/commandline.h"
#include "cef/logging.h"
#include "cef/refcount.h"
#include "cef/v8.h"
#include "cef/values.h"

#include <cstddef>
#include <cstdint>

// The application object the engine asks every process for, and the process handlers it hands out. The
// operations are those the browser library overrides; each default does nothing or gives none.

// Custom schemes are not registered by this system; the registrar exists for the signature's sake.
class CefSchemeRegistrar {
 public:
  virtual ~CefSchemeRegistrar() = default;
};

class CefResourceBundleHandler : public virtual CefBaseRefCounted {};
class CefPrintHandler : public virtual CefBaseRefCounted {};


// Browser-process events. In this engine OnBeforeChildProcessLaunch runs once at start-up on a command
// line whose switches every child process then gets (the engine has no per-child launch hook), and
// OnRenderProcessThreadCreated once for the render side that serves the process's pages.
class CefBrowserProcessHandler : public virtual CefBaseRefCounted {
 public:
  virtual void OnContextInitialized() {}
  virtual void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) { (void)command_line; }
  virtual void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) { (void)extra_info; }
  virtual CefRefPtr<CefPrintHandler> GetPrintHandler() { return nullptr; }
  virtual void OnScheduleMessagePumpWork(int64_t delay_ms) { (void)delay_ms; }
};

// Render-side events. Pages have no render-process hooks in this engine: the render side runs in the
// browser process, on the UI thread, gets OnRenderThreadCreated with the browser handler's extra
// information and OnWebKitInitialized once, and reaches pages through the scripts it registers. Script
// contexts are the documents of the frames as the pages report them (cefengine/engineruntime.h);
// uncaught errors come only with "uncaught-exception-stack-size" above 0 on the engine's command line.
class CefRenderProcessHandler : public virtual CefBaseRefCounted {
 public:
  virtual void OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) { (void)extra_info; }
  virtual void OnWebKitInitialized() {}
  virtual void OnBrowserCreated(CefRefPtr<CefBrowser> browser) { (void)browser; }
  virtual void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) { (void)browser; }
  virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
  virtual void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefV8Context> context) {
    (void)browser, (void)frame, (void)context;
  }
  virtual void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                 CefRefPtr<CefV8Context> context) {
    (void)browser, (void)frame, (void)context;
  }
  virtual void OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Exception> exception,
                                   CefRefPtr<CefV8StackTrace> stackTrace) {
    (void)browser, (void)frame, (void)context, (void)exception, (void)stackTrace;
  }
  virtual void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefDOMNode> node) {
    (void)browser, (void)frame, (void)node;
  }
  // A message the browser side sent to PID_RENDERER; true when handled.
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                        CefRefPtr<CefProcessMessage> message) {
    (void)browser, (void)source_process, (void)message;
    return false;
  }
};

class CefApp : public virtual CefBaseRefCounted {
 public:
  // The process's command line before the engine reads it; process_type is empty in the browser process.
  virtual void OnBeforeCommandLineProcessing(const CefString& process_type, CefRefPtr<CefCommandLine> command_line) {
    (void)process_type;
    (void)command_line;
  }
  virtual void OnRegisterCustomSchemes(CefSchemeRegistrar* registrar) { (void)registrar; }
  virtual CefRefPtr<CefResourceBundleHandler> GetResourceBundleHandler() { return nullptr; }
  virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
  virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

// The process's arguments. The engine reads the process's own command line (CefCommandLine's global
// one); instance is the host's module handle, kept for the callers that pass one.
struct CefMainArgs {
  CefMainArgs() = default;
  CefMainArgs(int argc_arg, char** argv_arg) : argc(argc_arg), argv(argv_arg) {}
  int argc = 0;
  char** argv = nullptr;
  void* instance = nullptr;
};

// What the browser process starts the engine with. Empty texts and zero numbers are the engine's defaults.
struct CefSettings {
  size_t size = sizeof(CefSettings);
  CefString browser_subprocess_path;  // the program of every child process; empty: this executable
  int multi_threaded_message_loop = 0;
  int windowless_rendering_enabled = 0;
  CefString cache_path;          // HTTP cache and persistent storage (cookies)
  CefString resources_dir_path;  // the engine's resource files; empty: the engine's installed ones
  CefString locales_dir_path;    // the engine's locale files; empty: the engine's installed ones
  CefString locale;              // the engine's locale, also the Accept-Language of its requests
  CefString log_file;            // the browser log; empty: standard error
  cef_log_severity_t log_severity = 0;  // 0: information and above
};

// Sandbox information is never passed by this system.
typedef void* CefSandboxInfo;
