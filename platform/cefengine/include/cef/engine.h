#pragma once

#include "cef/app.h"

// The engine's process entry, start and stop, over QtWebEngine.
//
// Start order: CefExecuteProcess and CefInitialize run before the Qt application object exists, where
// only the environment and the engine's flags can be staged. The engine itself, the UI thread's task
// runner, the IO thread and the cookie manager start when the application object is made, and stop with
// CefShutdown or when the application object goes, whichever comes first. The request layer's proxy
// starts at the end of CefInitialize, beside the application object's making and the program's own start
// steps; what it needs of the environment is read before.

// In a child process of the engine (a "type" switch on the process's command line) runs the engine's
// process main to its end and returns its exit code; in the browser process returns -1 at once.
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application, CefSandboxInfo sandbox_info);

// Browser process only: stages the engine from the settings and the application's command line. False
// when called twice or from a child process.
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application,
                   CefSandboxInfo sandbox_info);

// Stops what CefInitialize started; nothing runs on the engine's named threads afterwards.
void CefShutdown();
