#pragma once

#include "cef/app.h"

// The render side's half of the engine's query router: the two page functions a page sends its queries
// and cancels with. No router runs on the browser side here, so a query is never answered: the page gets
// its request id and neither callback is ever called.
struct CefMessageRouterConfig {
  CefString js_query_function = "cefQuery";
  CefString js_cancel_function = "cefQueryCancel";
};

class CefMessageRouterRendererSide : public virtual CefBaseRefCounted {
 public:
  // Gives every document of every frame, from now on, the two functions under the config's names on its
  // window. Once the engine's profile exists (OnWebKitInitialized) documents made later have them.
  static CefRefPtr<CefMessageRouterRendererSide> Create(const CefMessageRouterConfig& config);

  // The functions live in the page with their documents: nothing to set up or release here.
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) {
    (void)browser, (void)frame, (void)context;
  }
  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) {
    (void)browser, (void)frame, (void)context;
  }
  // Only a browser-side router would send the answers this takes: none comes.
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) {
    (void)browser, (void)source_process, (void)message;
    return false;
  }

 private:
  IMPLEMENT_REFCOUNTING(CefMessageRouterRendererSide);
};
