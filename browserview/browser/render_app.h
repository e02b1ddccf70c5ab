#pragma once

#include "browser/client_app.h"

#include <set>
#include <string>

// The browser library's own render application, for the case in which the engine starts the host's own
// executable as its subprocess program. The engine has no render-process hooks: this application serves
// the pages from the browser process, where it registers the page object's script, the four-function
// variant ("invokeMethod", "addEventListener", "removeEventListener", "clearEventListener"; no
// "callMethod", no callback replies, no reports of uncaught script errors). In a child process started
// as a renderer it only hands the process to the engine.
//
// In this library's namespace, so that it never meets the render library's application of the same name
// in one process.
namespace browserview {

class XCefViewRenderApp : public client::ClientApp, public CefRenderProcessHandler {
 public:
  // A render-side delegate; the interface's bodies do nothing.
  class RenderDelegate : public virtual CefBaseRefCounted {
   public:
    virtual void OnRenderThreadCreated(CefRefPtr<XCefViewRenderApp> app, CefRefPtr<CefListValue> extra_info) {}
    virtual void OnWebKitInitialized(CefRefPtr<XCefViewRenderApp> app) {}
  };
  using RenderDelegateSet = std::set<CefRefPtr<RenderDelegate>>;

  XCefViewRenderApp() = default;

  /* CefApp */
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  /* CefRenderProcessHandler */
  void OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) override;
  void OnWebKitInitialized() override;

 private:
  RenderDelegateSet delegates_;

  IMPLEMENT_REFCOUNTING(XCefViewRenderApp);
};

namespace XCefViewDefaultRenderDelegate {

// Adds the one default delegate to the set.
void CreateRenderDelegates(XCefViewRenderApp::RenderDelegateSet& delegates);

// The page object under its window property: "XCefClient" unless the browser side handed another name
// as the last text of the extra information.
class RenderDelegate : public XCefViewRenderApp::RenderDelegate {
 public:
  void OnRenderThreadCreated(CefRefPtr<XCefViewRenderApp> app, CefRefPtr<CefListValue> extra_info) override;
  void OnWebKitInitialized(CefRefPtr<XCefViewRenderApp> app) override;

  const std::string& objectName() const { return objectName_; }

 private:
  std::string objectName_ = "XCefClient";

  IMPLEMENT_REFCOUNTING(RenderDelegate);
};

}  // namespace XCefViewDefaultRenderDelegate

// The page object's script for the window property name.
std::string PageObjectScript(const std::string& objectName);

}  // namespace browserview
