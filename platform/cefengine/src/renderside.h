#pragma once

#include "cef/app.h"

// The render side that serves the process's pages, as the browsers reach it.
namespace cefstandin {

// The render-process handler of the render-side application; none without one. UI thread.
CefRefPtr<CefRenderProcessHandler> RenderSideHandler();

// Whether uncaught script errors go to the render side: "uncaught-exception-stack-size" above 0 on the
// engine's command line, as the engine captures stacks of uncaught errors only then.
bool ReportsUncaughtErrors();

}  // namespace cefstandin
