#pragma once

#include "cef/message_router.h"
#include "render_app.h"
#include "xcefclient.h"

#include <string>
#include <unordered_map>

namespace XCefViewDefaultRenderDelegate {

// Adds the one default delegate to the set.
void CreateRenderDelegates(XCefViewRenderApp::RenderDelegateSet& delegates);

// Gives every document of every frame its page script object under the object name and the query
// router's two functions ("XCefQuery", "XCefQueryCancel", never answered: no router runs on the browser
// side), reports uncaught script errors, and hands the browser side's events and replies to the right
// page objects. The engine
// calls back only with "uncaught-exception-stack-size" above 0, so only then are errors reported.
class RenderDelegate : public XCefViewRenderApp::RenderDelegate {
 public:
  RenderDelegate() = default;

  void OnRenderThreadCreated(CefRefPtr<XCefViewRenderApp> app, CefRefPtr<CefListValue> extra_info) override;
  void OnWebKitInitialized(CefRefPtr<XCefViewRenderApp> app) override;
  void OnContextCreated(CefRefPtr<XCefViewRenderApp> app, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  void OnContextReleased(CefRefPtr<XCefViewRenderApp> app, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override;
  void OnUncaughtException(CefRefPtr<XCefViewRenderApp> app, CefRefPtr<CefBrowser> browser,
                           CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context,
                           CefRefPtr<CefV8Exception> exception, CefRefPtr<CefV8StackTrace> stackTrace) override;
  bool OnProcessMessageReceived(CefRefPtr<XCefViewRenderApp> app, CefRefPtr<CefBrowser> browser,
                                CefProcessId source_process, CefRefPtr<CefProcessMessage> message) override;

  const std::string& objectName() const { return objectName_; }

 private:
  using FrameClients = std::unordered_map<int64, CefRefPtr<XCefClient>>;
  std::unordered_map<int, FrameClients> clients_;  // browser id -> frame id -> page object
  CefRefPtr<CefMessageRouterRendererSide> router_;  // from OnWebKitInitialized on
  std::string objectName_ = "XCefClient";

  IMPLEMENT_REFCOUNTING(RenderDelegate);
};

}  // namespace XCefViewDefaultRenderDelegate
