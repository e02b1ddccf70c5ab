#pragma once

#include "cef/client.h"
#include "pagecontext.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class QWebEngineDownloadItem;

// One browser over one QWebEnginePage shown in one QWebEngineView: the page's signals become the
// client's handler callbacks on the UI thread, and the CefBrowser / CefBrowserHost calls act on the page
// and the view.
namespace cefstandin {

class FrameChannel;
class QtBrowser;
struct PageReport;

class QtFrame : public CefFrame {
 public:
  QtFrame(QtBrowser* browser, int64 identifier, bool main, const std::string& name, int64 parent);

  bool IsValid() override;
  bool IsMain() override { return main_; }
  bool IsFocused() override { return main_; }
  int64 GetIdentifier() override { return identifier_; }
  CefString GetName() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return name_;
  }
  CefString GetURL() override;
  CefRefPtr<CefFrame> GetParent() override;
  CefRefPtr<CefBrowser> GetBrowser() override;
  void LoadURL(const CefString& url) override;
  void ExecuteJavaScript(const CefString& code, const CefString& scriptUrl, int startLine) override;

  void SetUrl(const std::string& url) {
    std::lock_guard<std::mutex> lock(mutex_);
    url_ = url;
  }
  void SetName(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    name_ = name;
  }
  // A frame made for a navigation learns its parent when its document reports.
  void SetParent(int64 parent) { parent_ = parent; }
  // The browser has closed or the frame is gone.
  void Invalidate() { browser_ = nullptr; }

 private:
  QtBrowser* browser_;  // cleared before the browser goes
  const int64 identifier_;
  const bool main_;
  std::atomic<int64> parent_;
  // The request layer's threads read the name and URL while the page's reports change them.
  mutable std::mutex mutex_;
  std::string name_;
  // Sub-frames: as the page last reported it; the main frame: the page's URL when it last changed, for
  // the request layer's threads, which must not ask the page.
  std::string url_;

  IMPLEMENT_REFCOUNTING(QtFrame);
};

class QtBrowser : public CefBrowser, public CefBrowserHost {
 public:
  QtBrowser(int identifier, CefRefPtr<CefClient> client);

  // Makes the page and its view under the parent, tells the client, then loads the URL.
  void Create(QWidget* parent, const QRect& geometry, const QUrl& url);
  // Before Create: the view is kept off the screen and its frames go to the client's render handler at
  // the given rate (frames a second; 0: the engine's 30).
  void SetWindowless(int frameRate);

  // CefBrowser
  CefRefPtr<CefBrowserHost> GetHost() override { return this; }
  int GetIdentifier() override { return identifier_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override;
  bool IsLoading() override { return loading_; }
  void Reload() override;
  void StopLoad() override;
  CefRefPtr<CefFrame> GetMainFrame() override;
  CefRefPtr<CefFrame> GetFocusedFrame() override { return GetMainFrame(); }
  CefRefPtr<CefFrame> GetFrame(int64 identifier) override;
  CefRefPtr<CefFrame> GetFrame(const CefString& name) override;
  size_t GetFrameCount() override;
  void GetFrameIdentifiers(std::vector<int64>& identifiers) override;
  bool SendProcessMessage(CefProcessId targetProcess, CefRefPtr<CefProcessMessage> message) override;

  // CefBrowserHost
  CefRefPtr<CefBrowser> GetBrowser() override { return this; }
  void CloseBrowser(bool forceClose) override;
  CefWindowHandle GetWindowHandle() override;
  void WasHidden(bool hidden) override;
  void WasResized() override;
  void NotifyMoveOrResizeStarted() override;
  void NotifyScreenInfoChanged() override { WasResized(); }
  void SetFocus(bool focus) override;
  void SendFocusEvent(bool focus) override;
  void Invalidate(int type) override;
  void SendMouseClickEvent(const CefMouseEvent& event, CefMouseButtonType type, bool mouseUp, int clickCount) override;
  void SendMouseMoveEvent(const CefMouseEvent& event, bool mouseLeave) override;
  void SendMouseWheelEvent(const CefMouseEvent& event, int deltaX, int deltaY) override;
  void SendKeyEvent(const CefKeyEvent& event) override;
  void SendCaptureLostEvent() override;
  void SetMouseCursorChangeDisabled(bool disabled) override;
  bool IsMouseCursorChangeDisabled() override { return cursorChangeDisabled_; }

  CefRefPtr<CefClient> client() const { return client_; }
  QWebEnginePage* page() const { return page_; }
  bool closed() const { return closed_; }
  std::string mainFrameUrl() const;
  void loadInMainFrame(const QUrl& url);
  void runInMainFrame(const QString& code);
  // Runs the code in the current document of the sub-frame, in the page's own world; nothing when the
  // frame has no document now.
  void runInSubFrame(int64 frameId, const std::string& code);

  // The request layer meets a navigation of a sub-frame to the URL: the identifier of the frame its
  // document will be. The engine shows no link between a frame's documents, so every such navigation
  // gets a frame of its own, made now so that its requests belong to it; the document's report takes it.
  int64 FrameForSubFrameNavigation(const std::string& url);
  // A navigation of the main frame begins: frames made for navigations of the old document's sub-frames
  // that never reported are forgotten.
  void ForgetPendingFrames();

  // A report of the page's transport (pagereport.h): frames and their documents, calls of the render
  // side's functions, uncaught errors, refused relays.
  void OnPageReport(const QString& text);
  // Hands a message to the page scripts of one document; false when that document is gone.
  bool DeliverToPage(long long pageNumber, const std::string& document, CefRefPtr<CefDictionaryValue> message);

  // The page's own events.
  void OnPopupAsked();
  bool OnConsoleMessage(QWebEnginePage::JavaScriptConsoleMessageLevel level, const QString& message, int line,
                        const QString& source);
  bool OnContextMenu();
  bool OnDragEnter(bool link, const std::string& linkUrl, int mask);
  // Runs the client's file dialog; false when the client leaves it to the engine.
  bool OnChooseFiles(int engineMode, const QStringList& accepted, QStringList* chosen);
  void OnDownloadRequested(QWebEngineDownloadItem* item);
  // Windowless: the engine opened or closed a pop-up window (a <select> list), kept off the screen; while
  // it is open it is drawn into the frames where the page has it, and takes the input that falls on it.
  void OnPopupShown(QWidget* popup);
  void OnPopupHidden(QWidget* popup);
  // The page set the cursor of the engine's widget.
  void OnEngineCursor(QWidget* widget);

 private:
  ~QtBrowser() override;
  void OnLoadStarted();
  void OnLoadFinished(bool ok);
  // A failed load asks its page what ended it. The failure waits until the page answers, the answer is
  // overdue, or something else happens to the browser first (a load starts or ends, the page's process
  // ends, the browser closes); the client hears of it then, once, and before it hears of anything else.
  void AskWhyTheLoadFailed(const std::string& failedUrl);
  // Ends the waiting failure, if any: the request layer's error when it met one, else the error the engine's
  // own error page names in the page's answer (without an answer: the error that page showed before it was
  // asked, or a missing local file's), else a stopped load.
  void EndFailedLoad(const QVariant& answer);
  void OnFailedLoad(int code, const std::string& errorText, const std::string& failedUrl);
  // The engine's save dialog for a download, showing the proposed path; empty when cancelled.
  QString AskDownloadPath(const QString& proposed);
  // Ends the browser: the client's DoClose and OnBeforeClose, then the view goes.
  void CloseNow();
  // Windowless: the view's size and zoom from the render handler's view rectangle and scale.
  void ApplyViewGeometry();
  // Windowless: the view's current frame to the render handler, when something changed.
  void CaptureFrame();
  void OnFrameDocument(const PageReport& report);
  // The page's transport reported a new top document.
  void OnTopDocument(const PageReport& report);
  // The engine's error page in the top frame showed the error that ended its load.
  void OnErrorPageShown(const PageReport& report);
  // The newest frame made for a navigation to the URL, taken out of the waiting ones; none when none.
  CefRefPtr<QtFrame> TakePendingFrame(const std::string& url);
  // The frame is gone: the request layer forgets it too.
  void DropFrame(CefRefPtr<QtFrame> frame);
  // A sub-frame was removed from its page.
  void OnFrameGone(long long pageNumber);
  void OnPageCall(const PageReport& report);
  void OnPageError(const PageReport& report);
  // The context of the frame's current document when the report is of that document.
  CefRefPtr<PageContext> ContextOf(long long pageNumber, const std::string& document);
  // Tells the render side that the frame's document went, and forgets it.
  void ReleaseContext(long long pageNumber);
  // Every document goes: the page's process ended, a new top document began, or the browser closes.
  void ReleaseAllContexts();
  // Windowless input goes to the engine's own input widget, in the view's device pixels.
  QWidget* InputTarget() const;
  QPointF DevicePoint(const CefMouseEvent& event) const;
  // The open pop-up's rectangle in the view's device pixels; empty when none is open.
  QRect PopupRect() const;
  // The widget a windowless mouse event at the view's device point goes to, and the point in it.
  QWidget* MouseTarget(QPointF* point) const;

  const int identifier_;
  CefRefPtr<CefClient> client_;
  QPointer<QWidget> view_;      // the engine's view (an EngineView), with the page as its child
  bool viewGoing_ = false;      // the view is being destroyed under the browser
  QPointer<QWebEnginePage> page_;
  CefRefPtr<QtFrame> mainFrame_;
  std::map<int64, CefRefPtr<QtFrame>> frames_;  // sub-frames by identifier
  std::map<int64, int64> pageFrames_;           // the page's own frame numbers -> identifiers
  std::vector<CefRefPtr<QtFrame>> pendingFrames_;  // made for sub-frame navigations, oldest first
  std::map<long long, CefRefPtr<PageContext>> contexts_;  // current documents by the page's frame number
  QPointer<FrameChannel> channel_;
  bool loading_ = false;
  bool closed_ = false;
  bool closeAsked_ = false;
  bool cursorChangeDisabled_ = false;
  unsigned long long failedLoadQuestions_ = 0;  // counts the failed loads' questions to their pages
  unsigned long long waitingFailure_ = 0;       // the question of the failure waiting for its answer; 0: none
  std::string failedUrl_;                       // the waiting failure's address
  std::string failureShownError_;               // the waiting failure's error, as its error page showed it
                                                // (or a missing local file's)
  // The top frame's current document as its transport reported it. The engine's error page shows its error
  // before the failure is reported; a failed load that asks the page takes that error with it, once, for
  // when the page's answer does not come in time.
  struct TopDocument {
    std::string token;
    bool errorPage = false;  // the engine's own error page
    bool asked = false;      // a failed load has asked it what ended the load
    std::string shownError;  // the error's name, once the page showed it
  };
  TopDocument topDocument_;
  QPointer<QTimer> failureWait_;                // ends the waiting failure when the page does not answer
  bool windowless_ = false;
  int frameRate_ = 30;
  float zoom_ = 1.0f;
  QImage lastFrame_;         // the frame the client has, to find what changed
  bool contentChanged_ = true;  // the engine has drawn since the last capture
  bool hidden_ = false;         // windowless: the client hid the browser, no frames go out
  QPointer<QTimer> frameTimer_;
  QPointer<QObject> watchedWindow_;  // the engine's drawing surface whose renderings are watched
  QMetaObject::Connection renderWatch_;
  Qt::MouseButtons pressedButtons_;  // windowless input: the buttons held
  QPointF lastMousePoint_;           // windowless input: where the mouse was last, in device pixels
  char16_t pendingHighSurrogate_ = 0;  // windowless input: half a character
  QPointer<QWidget> popup_;            // the open pop-up window (a <select> list)

  IMPLEMENT_REFCOUNTING(QtBrowser);
};

}  // namespace cefstandin
