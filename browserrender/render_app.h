#pragma once

#include "cef/app.h"
#include "cef/request.h"

#include <set>

// The render application: the engine's render-process handler, which does nothing itself and passes
// every callback on to its delegates. In this engine the render side serves the pages from the browser
// process, on the UI thread (cefengine/engineruntime.h); the browser library loads this library beside
// the subprocess program for it (BrowserRender_RenderSideApplication).
class XCefViewRenderApp : public CefApp, public CefRenderProcessHandler {
 public:
  // The delegate interface; its own bodies do nothing and answer none or false.
  class RenderDelegate : public virtual CefBaseRefCounted {
   public:
    virtual void OnRenderThreadCreated(CefRefPtr<XCefViewRenderApp> app, CefRefPtr<CefListValue> extra_info) {}
    virtual void OnWebKitInitialized(CefRefPtr<XCefViewRenderApp> app) {}
    virtual void OnBrowserCreated(CefRefPtr<XCefViewRenderApp> app, CefRefPtr<CefBrowser> browser) {}
    virtual void OnBrowserDestroyed(CefRefPtr<XCefViewRenderApp> app, CefRefPtr<CefBrowser> browser) {}
    virtual CefRefPtr<CefLoadHandler> GetLoadHandler(CefRefPtr<XCefViewRenderApp> app) { return nullptr; }
    virtual bool OnBeforeNavigation(CefRefPtr<XCefViewRenderApp> app, CefRefPtr<CefBrowser> browser,
                                    CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request, int navigation_type,
                                    bool is_redirect) {
      return false;
    }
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
  void OnBeforeCommandLineProcessing(const CefString& process_type, CefRefPtr<CefCommandLine> command_line) override {}
  void OnRegisterCustomSchemes(CefSchemeRegistrar* registrar) override {}
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  // Never called by the engine.
  virtual bool OnBeforeNavigation(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  CefRefPtr<CefRequest> request, int navigation_type, bool is_redirect);

  /* CefRenderProcessHandler */
  void OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) override;
  void OnWebKitInitialized() override;
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) override;
  CefRefPtr<CefLoadHandler> GetLoadHandler() override;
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

// The render side's application for the engine of the browser process: a new XCefViewRenderApp, with no
// reference taken (the caller adopts it).
extern "C" __attribute__((visibility("default"))) CefApp* BrowserRender_RenderSideApplication();
