#pragma once

#include "browser/client_app.h"
#include "cef/message_router.h"

#include <set>
#include <string>
#include <unordered_map>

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
  // A render-side delegate; the interface's bodies do nothing and answer none or false.
  class RenderDelegate : public virtual CefBaseRefCounted {
   public:
    virtual void OnRenderThreadCreated(CefRefPtr<XCefViewRenderApp> app, CefRefPtr<CefListValue> extra_info) {}
    virtual void OnWebKitInitialized(CefRefPtr<XCefViewRenderApp> app) {}
    virtual void OnBrowserCreated(CefRefPtr<XCefViewRenderApp> app, CefRefPtr<CefBrowser> browser) {}
    virtual void OnBrowserDestroyed(CefRefPtr<XCefViewRenderApp> app, CefRefPtr<CefBrowser> browser) {}
    virtual CefRefPtr<CefLoadHandler> GetLoadHandler(CefRefPtr<XCefViewRenderApp> app) { return nullptr; }
    virtual void OnContextCreated(CefRefPtr<XCefViewRenderApp> app, CefRefPtr<CefBrowser> browser,
                                  CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) {}
    virtual void OnContextReleased(CefRefPtr<XCefViewRenderApp> app, CefRefPtr<CefBrowser> browser,
                                   CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) {}
    virtual void OnUncaughtException(CefRefPtr<XCefViewRenderApp> app, CefRefPtr<CefBrowser> browser,
                                     CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context,
                                     CefRefPtr<CefV8Exception> exception, CefRefPtr<CefV8StackTrace> stackTrace) {}
    virtual void OnFocusedNodeChanged(CefRefPtr<XCefViewRenderApp> app, CefRefPtr<CefBrowser> browser,
                                      CefRefPtr<CefFrame> frame, CefRefPtr<CefDOMNode> node) {}
    virtual bool OnProcessMessageReceived(CefRefPtr<XCefViewRenderApp> app, CefRefPtr<CefBrowser> browser,
                                          CefProcessId source_process, CefRefPtr<CefProcessMessage> message) {
      return false;
    }
  };
  using RenderDelegateSet = std::set<CefRefPtr<RenderDelegate>>;

  XCefViewRenderApp() = default;

  /* CefApp */
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  /* CefRenderProcessHandler */
  void OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) override;
  void OnWebKitInitialized() override;
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) override;
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return nullptr; }
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override;
  void OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context,
                           CefRefPtr<CefV8Exception> exception, CefRefPtr<CefV8StackTrace> stackTrace) override;
  void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefDOMNode> node) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

 private:
  RenderDelegateSet delegates_;

  IMPLEMENT_REFCOUNTING(XCefViewRenderApp);
};

// The page object of one document: four functions; "invokeMethod" becomes
// "ToBrowser#InvokeMethodNotify", the listener functions only check their arguments (the listeners live
// in the page), and events go to the page's listeners.
class XCefClient : public virtual CefBaseRefCounted {
 public:
  XCefClient(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context);
  CefRefPtr<CefV8Value> GetV8Object() { return object_; }
  void TriggerEvent(const CefString& name, CefRefPtr<CefDictionaryValue> data);
  void Detach();

  class V8Handler : public CefV8Handler {
   public:
    explicit V8Handler(XCefClient* client) : client_(client) {}
    bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                 CefRefPtr<CefV8Value>& retval, CefString& exception) override;
    void Detach() { client_ = nullptr; }

   private:
    XCefClient* client_;
    IMPLEMENT_REFCOUNTING(V8Handler);
  };

 private:
  ~XCefClient() override { handler_->Detach(); }

  CefRefPtr<CefV8Value> object_;
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefFrame> frame_;
  CefRefPtr<CefV8Context> context_;
  CefRefPtr<V8Handler> handler_;

  IMPLEMENT_REFCOUNTING(XCefClient);
};

namespace XCefViewDefaultRenderDelegate {

// Adds the one default delegate to the set.
void CreateRenderDelegates(XCefViewRenderApp::RenderDelegateSet& delegates);

// The page object under its window property: "XCefClient" unless the browser side handed another name
// as the last text of the extra information, and the query router's two functions ("XCefQuery",
// "XCefQueryCancel", never answered). Only "ToRender#TriggerEventNotify" is handled; uncaught errors are
// not reported.
class RenderDelegate : public XCefViewRenderApp::RenderDelegate {
 public:
  void OnRenderThreadCreated(CefRefPtr<XCefViewRenderApp> app, CefRefPtr<CefListValue> extra_info) override;
  void OnWebKitInitialized(CefRefPtr<XCefViewRenderApp> app) override;
  void OnContextCreated(CefRefPtr<XCefViewRenderApp> app, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  void OnContextReleased(CefRefPtr<XCefViewRenderApp> app, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override;
  bool OnProcessMessageReceived(CefRefPtr<XCefViewRenderApp> app, CefRefPtr<CefBrowser> browser,
                                CefProcessId source_process, CefRefPtr<CefProcessMessage> message) override;

  const std::string& objectName() const { return objectName_; }

 private:
  std::unordered_map<int, std::unordered_map<int64, CefRefPtr<XCefClient>>> clients_;
  std::string objectName_ = "XCefClient";
  CefRefPtr<CefMessageRouterRendererSide> router_;  // from OnWebKitInitialized on

  IMPLEMENT_REFCOUNTING(RenderDelegate);
};

}  // namespace XCefViewDefaultRenderDelegate

// The page object's script for the window property name.
std::string PageObjectScript(const std::string& objectName);

}  // namespace browserview
