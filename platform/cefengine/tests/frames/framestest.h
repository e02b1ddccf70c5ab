#pragma once

#include "cef/app.h"

#include <string>
#include <vector>

namespace framestest {

std::string logFile();

// A host name that never resolves: the program's resolver rules fail it without a look-up.
inline constexpr char kUnknownHost[] = "nosuch.lum.test";

// One thing the render side saw: a context created or released, or a call of the test object's function.
struct Seen {
  std::string what;  // "created", "released", "call"
  int browser = 0;
  long long frame = 0;
  std::string url;   // created, released: the frame's URL then
  std::vector<std::string> arguments;  // call: the texts the page passed
  CefRefPtr<CefV8Context> context;
};

// The render side of the test program: gives every context the object "lumtest" with the function "say",
// which records the page's text arguments.
class RenderSide : public CefApp, public CefRenderProcessHandler {
 public:
  static CefRefPtr<RenderSide> instance();

  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override;

  std::vector<Seen> seen;

 private:
  IMPLEMENT_REFCOUNTING(RenderSide);
};

}  // namespace framestest
