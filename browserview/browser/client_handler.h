/*
 * Declares the engine client for one browser view. It returns itself for every handler role the
 * engine asks for, so one reference-counted object receives the display, dialog, download, drag,
 * keyboard, life-span, load, request and context-menu callbacks. Each concrete kind makes its
 * browser window in its constructor and implements CreateBrowser and SetDeviceScaleFactor through
 * that window. When a browser is created the base hears OnAfterCreated before the window; when one
 * closes the window hears OnBeforeClose before the base. Free helpers build the certificate-error
 * HTML report and parse the background colour text.
 */
#pragma once

#include "browser/view_context.h"
#include "cef/client.h"
#include "cef/cookie.h"
#include "cef/ssl_info.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Only a forward declaration is needed here, because SendWindowEvent takes the event by const
// reference.
class XCefEvent;
// A forward declaration is enough for the unique_ptr member below because the destructor is
// declared here and defined out of line, where the type is complete. Defining the destructor
// inline would break the build.
class XResourceManager;

namespace client {

// Held through scoped_refptr in browserWindow_, and set by each concrete kind's constructor.
class BrowserWindow;

// The engine client of one view: the engine tells it about the view's browser, and the view and the
// browser window reach the browser through it. The concrete kinds make their own browser window.
class ClientHandler : public CefClient,
                      public CefDisplayHandler,
                      public CefJSDialogHandler,
                      public CefDialogHandler,
                      public CefDownloadHandler,
                      public CefDragHandler,
                      public CefKeyboardHandler,
                      public CefLifeSpanHandler,
                      public CefLoadHandler,
                      public CefRequestHandler,
                      public CefContextMenuHandler {
 public:
  // CefClient
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
  // Every getter in this group returns this, so the engine's handler references all keep the same
  // object alive.
  CefRefPtr<CefDialogHandler> GetDialogHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
  CefRefPtr<CefDragHandler> GetDragHandler() override { return this; }
  CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() override { return this; }
  CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId sourceProcess,
                                CefRefPtr<CefProcessMessage> message) override;

  // The handler's own operations.
  virtual void SetOwnerWindow(QWidget* owner);
  // Returns the stored factor. The concrete kinds' setters update the window first and then this
  // field.
  virtual float GetDeviceScaleFactor() const { return deviceScaleFactor_; }
  // The kinds forward the factor to their own window when they have one, and store it even when
  // they have none.
  virtual void SetDeviceScaleFactor(float factor) = 0;
  // The kinds ask their window to create the browser, passing parentWindow_ and
  // BrowserSettingsFromSwitches(). If the window refuses, they call OnBrowserRefused. Without a
  // window they do nothing.
  virtual void CreateBrowser() = 0;
  virtual void CloseBrowser();
  virtual QWidget* GetWindowHandle();
  virtual void Show();
  virtual void Hide();
  virtual void SetPosition(int x, int y);
  virtual void SetSize(int width, int height);
  virtual void SetEnabled(bool enabled);
  virtual void SetFocus(bool focus);
  virtual void SendWindowEvent(const XCefEvent& event);
  virtual bool SendProcessMessage(CefRefPtr<CefProcessMessage> message);
  virtual void OnBrowserWindowCreated();
  virtual void OnBrowserWindowDestroyed();

  CefRefPtr<CefBrowser> GetBrowser() const;
  void SetUrl(const std::string& url);
  std::string GetUrl() const;
  std::string GetStartupUrl() const;
  // Reads closing_ under closingLock_.
  bool IsClosing() const;

  // The view settings the browser window copies.
  bool popup() const { return popup_; }
  bool modal() const { return modal_; }
  bool backgroundTransparent() const { return backgroundTransparent_; }
  float opacity() const { return opacity_; }
  int32_t backgroundColor() const { return backgroundColor_; }
  // Shared with the view: the handler holds a reference and does not copy it.
  scoped_refptr<BrowserViewContext> viewContext() const { return viewContext_; }

  // CefLifeSpanHandler
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& targetUrl,
                     const CefString& targetFrameName) override;
  // The concrete kinds run this base version before telling their window.
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  bool DoClose(CefRefPtr<CefBrowser> browser) override;
  // The concrete kinds tell their window first and run this base version last.
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

  // CefLoadHandler
  void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override;
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                   const CefString& errorText, const CefString& failedUrl) override;

  // CefDisplayHandler
  void OnFullscreenModeChange(CefRefPtr<CefBrowser> browser, bool fullscreen) override;
  bool OnConsoleMessage(CefRefPtr<CefBrowser> browser, cef_log_severity_t level, const CefString& message,
                        const CefString& source, int line) override;

  // CefDialogHandler
  bool OnFileDialog(CefRefPtr<CefBrowser> browser, int mode, const CefString& title,
                    const CefString& defaultFilePath, const std::vector<CefString>& acceptFilters,
                    int selectedAcceptFilter, CefRefPtr<CefFileDialogCallback> callback) override;

  // CefDownloadHandler
  void OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> item, const CefString& suggestedName,
                        CefRefPtr<CefBeforeDownloadCallback> callback) override;
  void OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> item,
                         CefRefPtr<CefDownloadItemCallback> callback) override;

  // CefDragHandler
  bool OnDragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData, int mask) override;

  // CefContextMenuHandler
  bool RunContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                      CefRefPtr<CefRunContextMenuCallback> callback) override;

  // CefRequestHandler: the resource hooks go to the view's resource manager unchanged.
  bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                      bool userGesture, bool isRedirect) override;
  bool OnOpenURLFromTab(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& targetUrl,
                        cef_window_open_disposition_t targetDisposition, bool userGesture) override;
  cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefRequest> request,
                                          CefRefPtr<CefRequestCallback> callback) override;
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request) override;
  bool OnResourceResponse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                          CefRefPtr<CefResponse> response) override;
  CefRefPtr<CefResponseFilter> GetResourceResponseFilter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                         CefRefPtr<CefRequest> request,
                                                         CefRefPtr<CefResponse> response) override;
  void OnResourceLoadComplete(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                              CefRefPtr<CefResponse> response, cef_urlrequest_status_t status,
                              int64 receivedContentLength) override;
  // Answered here against a fixed byte limit rather than by the resource manager.
  bool OnQuotaRequest(CefRefPtr<CefBrowser> browser, const CefString& originUrl, int64 newSize,
                      CefRefPtr<CefRequestCallback> callback) override;
  void OnProtocolExecution(CefRefPtr<CefBrowser> browser, const CefString& url, bool& allowOsExecution) override;
  // Posts an HTML report of the certificate to the notify window and cancels the request.
  bool OnCertificateError(CefRefPtr<CefBrowser> browser, int certError, const CefString& requestUrl,
                          CefRefPtr<CefSSLInfo> sslInfo, CefRefPtr<CefRequestCallback> callback) override;
  void OnPluginCrashed(CefRefPtr<CefBrowser> browser, const CefString& pluginPath) override;
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t status) override;

  // The view's request interception; present for the handler's whole life.
  XResourceManager* resourceManager() const { return resourceManager_.get(); }

 protected:
  // Protected so that only the concrete kinds, which build their own browser window, can create a
  // handler.
  explicit ClientHandler(scoped_refptr<BrowserViewContext> context);
  // Protected because destruction goes through the reference counting that each concrete kind
  // declares with IMPLEMENT_REFCOUNTING.
  ~ClientHandler() override;

  // The window's own kind's work for CreateBrowser: the browser settings from the switches.
  static CefBrowserSettings BrowserSettingsFromSwitches();
  // The engine took no browser: the view, the handler and the window let go of each other as after a
  // browser's close, else they would keep each other for the process's life.
  void OnBrowserRefused();

  // The view's settings source: InitResourceManager reads the per-view switches from it.
  scoped_refptr<BrowserViewContext> viewContext_;
  CefRefPtr<CefBrowser> browser_;
  // Each concrete kind puts its own window kind here in its constructor. The kinds' lookups cast
  // it back and treat a mismatch as no window.
  scoped_refptr<BrowserWindow> browserWindow_;
  // Guards closing_ only; it is mutable so that the const IsClosing can lock it.
  mutable std::mutex closingLock_;
  bool closing_ = false;
  // The startup URL and the current URL each have their own lock, so reading one never waits on
  // the other.
  mutable std::mutex startupUrlLock_;
  std::string startupUrl_;
  mutable std::mutex currentUrlLock_;
  std::string currentUrl_;
  // Starts unscaled. The off-screen kind replaces it with a positive number from the scale switch.
  float deviceScaleFactor_ = 1.0f;
  // Starts at -1, the same value ParseBackgroundColor returns for text it does not accept.
  int32_t backgroundColor_ = -1;
  bool popup_ = false;
  bool modal_ = false;
  bool backgroundTransparent_ = false;
  float opacity_ = 1.0f;
  // The target of the posted notifications for certificate errors, plug-in crashes and
  // render-process ends. It is 0 until it is set.
  platform::MessageWindow notifyWindow_ = 0;
  // A QPointer, so data() yields null once the owner widget is destroyed. That value is passed to
  // the window's CreateBrowser as the parent.
  QPointer<QWidget> parentWindow_;
  // Built by InitResourceManager. The request hooks dereference it without a check, so it must
  // exist before the engine issues requests.
  std::unique_ptr<XResourceManager> resourceManager_;

 private:
  // The manager from the view's and the process-wide interception switches.
  void InitResourceManager();
  bool DecodeCallMethod(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message, bool invoke);
  bool DecodeUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message);
};

// The certificate-error report's pieces: a byte value in Base64 ("&nbsp;" without one), a validity time
// ("Unspecified" when unset), the status bits' names each followed by "<br/>", and the whole HTML table.
std::string Base64CellText(CefRefPtr<CefBinaryValue> value);
// Both an all-zero time and midnight at the start of 1970 count as unset.
std::string CertTimeText(const CefTime& time);
// Only the bits listed in its table are named; other set bits add nothing.
std::string CertStatusText(int status);
// A null sslInfo still yields a full table with blank cells.
std::string CertificateReportText(CefRefPtr<CefSSLInfo> sslInfo);

// "rgb(r, g, b)" as 0xFFRRGGBB; -1 (with a log line) for anything else.
int32_t ParseBackgroundColor(const std::string& text);
std::vector<std::string> SplitString(const std::string& text, char separator, bool dropEmpty);

}  // namespace client
