/*
 * Passes each render-process callback on to the delegates in delegates_. delegates_ is a std::set
 * ordered by pointer, so several delegates are visited in pointer order, not the order they were
 * added. The set is filled in OnRenderThreadCreated, and only callbacks after that reach any
 * delegate. Void callbacks reach every delegate; the boolean ones stop at the first delegate that
 * answers true, and GetLoadHandler stops at the first non-null handler.
 */
#include "render_app.h"

#include "default_render_delegate.h"

bool XCefViewRenderApp::OnBeforeNavigation(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                           CefRefPtr<CefRequest> request, int navigation_type, bool is_redirect) {
  for (const auto& delegate : delegates_) {
    if (delegate->OnBeforeNavigation(this, browser, frame, request, navigation_type, is_redirect)) return true;
  }
  return false;
}

void XCefViewRenderApp::OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) {
  // Delegates are created first and then each gets the extra info, so the default delegate has its
  // object name before OnWebKitInitialized.
  XCefViewDefaultRenderDelegate::CreateRenderDelegates(delegates_);
  for (const auto& delegate : delegates_) delegate->OnRenderThreadCreated(this, extra_info);
}

void XCefViewRenderApp::OnWebKitInitialized() {
  for (const auto& delegate : delegates_) delegate->OnWebKitInitialized(this);
}

void XCefViewRenderApp::OnBrowserCreated(CefRefPtr<CefBrowser> browser) {
  for (const auto& delegate : delegates_) delegate->OnBrowserCreated(this, browser);
}

void XCefViewRenderApp::OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) {
  for (const auto& delegate : delegates_) delegate->OnBrowserDestroyed(this, browser);
}

CefRefPtr<CefLoadHandler> XCefViewRenderApp::GetLoadHandler() {
  for (const auto& delegate : delegates_) {
    // The first non-null handler wins; with none, the engine gets null.
    if (CefRefPtr<CefLoadHandler> handler = delegate->GetLoadHandler(this)) return handler;
  }
  return nullptr;
}

void XCefViewRenderApp::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         CefRefPtr<CefV8Context> context) {
  for (const auto& delegate : delegates_) delegate->OnContextCreated(this, browser, frame, context);
}

void XCefViewRenderApp::OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefV8Context> context) {
  for (const auto& delegate : delegates_) delegate->OnContextReleased(this, browser, frame, context);
}

void XCefViewRenderApp::OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                            CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Exception> exception,
                                            CefRefPtr<CefV8StackTrace> stackTrace) {
  for (const auto& delegate : delegates_) {
    delegate->OnUncaughtException(this, browser, frame, context, exception, stackTrace);
  }
}

void XCefViewRenderApp::OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                             CefRefPtr<CefDOMNode> node) {
  for (const auto& delegate : delegates_) delegate->OnFocusedNodeChanged(this, browser, frame, node);
}

bool XCefViewRenderApp::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                                 CefRefPtr<CefProcessMessage> message) {
  for (const auto& delegate : delegates_) {
    // A message one delegate handles is not shown to the rest. False tells the engine that no
    // delegate took it.
    if (delegate->OnProcessMessageReceived(this, browser, source_process, message)) return true;
  }
  return false;
}

// Each call makes a separate application with its own empty delegate set.
CefApp* BrowserRender_RenderSideApplication() { return new XCefViewRenderApp(); }
