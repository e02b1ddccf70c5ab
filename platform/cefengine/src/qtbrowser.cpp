// The browser's life: the registry of open browsers, the engine's page and view subclasses, making a
// browser, the browser calls on the page, its loads and its close. The other topics of QtBrowser live in
// qtbrowser_frames.cpp, qtbrowser_input.cpp, qtbrowser_capture.cpp, qtbrowser_pageevents.cpp and
// qtbrowser_downloads.cpp.
#include "qtbrowser_internal.h"

#include "cef/task.h"
#include "cefengine/browserhost.h"
#include "cefengine/engineruntime.h"
#include "platform/process.h"
#include "platform/startmarks.h"
#include "pagereport.h"
#include "pagetransport.h"
#include "renderside.h"
#include "requestlayer.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QWebEngineFullScreenRequest>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineQuotaRequest>

#include <algorithm>
#include <atomic>
#include <memory>

namespace cefstandin {

// The open browsers. An entry holds its browser until the browser has closed.
std::map<int, CefRefPtr<QtBrowser>>& openBrowsers() {
  static auto* browsers = new std::map<int, CefRefPtr<QtBrowser>>();
  return *browsers;
}

namespace {

std::atomic<int> nextBrowserId{1};

RenderMessageReceiver& renderReceiver() {
  static auto* receiver = new RenderMessageReceiver();
  return *receiver;
}

// The engine shows a failed main-frame load's error on a page of its own, at this address.
constexpr char kEngineErrorPage[] = "chrome-error://chromewebdata/";
// What a failed load's page says about it: its address and the text of its error-code element. Asked in the
// transports' world, where the page's own scripts cannot change what the answer is made of. A document
// answers once: a load that ends without a document of its own (stopped, or answered without content) keeps
// the one before, whose second answer (nothing) is a stop, not that document's own failure again.
const char kFailedLoadQuestion[] =
    "(function () { var asked = '__lumcefFailureAsked';"
    " if (Object.prototype.hasOwnProperty.call(window, asked)) return [];"
    " Object.defineProperty(window, asked, {value: true});"
    " var code = document.querySelector('.error-code');"
    " return [String(location.href), code ? String(code.textContent) : '']; })()";
// The page answers within moments unless its process is stuck; the failure is not held back longer.
constexpr int kFailedLoadAnswerWaitMs = 5000;

// The error's name as the engine's error page shows it ("ERR_FILE_NOT_FOUND"); empty for a text of
// another form (an HTTP status page says "HTTP ERROR 404").
std::string errorNameIn(const QString& text) {
  const QString name = text.trimmed();
  if (name.size() <= 4 || !name.startsWith(QLatin1String("ERR_"))) return std::string();
  for (const QChar c : name) {
    if (!(c >= QLatin1Char('A') && c <= QLatin1Char('Z')) && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')) &&
        c != QLatin1Char('_')) {
      return std::string();
    }
  }
  return name.toStdString();
}

// The error of a failed load of a local file that is not there, as the engine's error page names it; empty for
// any other address. The engine fails such a load at once with that error, and the file's absence is known here
// when the failure is reported, while the error page's own report of it may still be on its way.
std::string missingLocalFileError(const std::string& failedUrl) {
  const QUrl url(QString::fromStdString(failedUrl));
  if (!url.isLocalFile() || !url.host().isEmpty()) return std::string();
  const QString path = url.toLocalFile();
  // A path the file system cannot hold (a NUL in it) is the engine's to judge.
  if (path.isEmpty() || path.contains(QChar(0)) || QFileInfo::exists(path)) return std::string();
  return "ERR_FILE_NOT_FOUND";
}

// The page: pop-ups, console messages and file choosers go to the browser.
class EnginePage : public QWebEnginePage {
 public:
  EnginePage(QWebEngineProfile* profile, QtBrowser* browser, QObject* parent)
      : QWebEnginePage(profile, parent), browser_(browser) {}
  void forget() { browser_ = nullptr; }

 protected:
  QWebEnginePage* createWindow(WebWindowType) override {
    if (browser_) browser_->OnPopupAsked();
    return nullptr;  // no pop-up browser is ever made
  }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override {
    if (browser_ && browser_->OnConsoleMessage(level, message, line, source)) return;
    QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
  }
  // Schemes the engine does not load itself go to the desktop's handler only when the client allows it
  // (the engine asks only after a user's gesture). The page opens an allowed one itself and refuses it
  // to the engine, which would open it through QDesktopServices: Qt 5's detached start builds the
  // handler's arguments between fork and exec, where a lock another thread of this process held at the
  // fork is never released (the memory allocator's under the sanitizers), and the engine's thread then
  // waits for that child for good.
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    static const QStringList kEngineSchemes = {"http", "https", "file", "data", "about", "blob",
                                               "javascript", "qrc", "ws", "wss", "ftp", "chrome", "view-source"};
    if (!browser_ || kEngineSchemes.contains(url.scheme())) {
      return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
    CefRefPtr<QtBrowser> keep(browser_);
    CefRefPtr<CefRequestHandler> handler = keep->client() ? keep->client()->GetRequestHandler() : nullptr;
    bool allow = false;
    if (handler) handler->OnProtocolExecution(keep.get(), url.toString().toStdString(), allow);
    if (allow && !platform::openWithDesktop(url.toString(QUrl::FullyEncoded).toStdString())) {
      qWarning("no desktop handler could be started for a link of scheme %s", qPrintable(url.scheme()));
    }
    return false;
  }
  // The engine passes its own chooser modes in this enum, also those it does not name (2 a folder, 3 save),
  // so the mode is read as the number it is: the sanitizer's enum check stays off for this one function.
  __attribute__((no_sanitize("enum"))) QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                                                                const QStringList& accepted) override {
    const int engineMode = static_cast<int>(mode);
    QStringList chosen;
    if (browser_) {
      CefRefPtr<QtBrowser> keep(browser_);
      if (keep->OnChooseFiles(engineMode, accepted, &chosen)) return chosen;
    }
    return QWebEnginePage::chooseFiles(mode, oldFiles, accepted);
  }

 private:
  QtBrowser* browser_;
};

// The view: context menus and drags go to the browser, and so do the pop-up windows (a <select> list),
// which a windowless view keeps off the screen, and the cursor the page sets on the engine's widget.
class EngineView : public QWebEngineView {
 public:
  EngineView(QtBrowser* browser, QWidget* parent, bool windowless)
      : QWebEngineView(parent), browser_(browser), windowless_(windowless) {}
  void forget() { browser_ = nullptr; }

 protected:
  void childEvent(QChildEvent* event) override {
    // The engine makes its widget and its pop-ups as widgets among the view's children.
    if (event->added() && event->child()->isWidgetType()) event->child()->installEventFilter(this);
    QWebEngineView::childEvent(event);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->windowType() == Qt::Popup) {
      if (event->type() == QEvent::Show) {
        // Shown now, mapped right after: a windowless view's must not reach the screen.
        if (windowless_) widget->setAttribute(Qt::WA_DontShowOnScreen, true);
        if (browser_) browser_->OnPopupShown(widget);
      } else if (event->type() == QEvent::Hide && browser_) {
        browser_->OnPopupHidden(widget);
      }
    } else if (event->type() == QEvent::CursorChange && browser_ && widget == focusProxy()) {
      CefRefPtr<QtBrowser> keep(browser_);
      keep->OnEngineCursor(widget);
    }
    return QWebEngineView::eventFilter(watched, event);
  }
  void contextMenuEvent(QContextMenuEvent* event) override {
    if (browser_ && browser_->OnContextMenu()) {
      event->accept();
      return;
    }
    QWebEngineView::contextMenuEvent(event);
  }
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (browser_) {
      const QMimeData* data = event->mimeData();
      const bool link = data && data->hasUrls();
      int mask = 0;
      const Qt::DropActions actions = event->possibleActions();
      if (actions & Qt::CopyAction) mask |= CefDragHandler::DRAG_OPERATION_COPY;
      if (actions & Qt::LinkAction) mask |= CefDragHandler::DRAG_OPERATION_LINK;
      if (actions & Qt::MoveAction) mask |= CefDragHandler::DRAG_OPERATION_MOVE;
      const std::string url = link ? data->urls().value(0).toString().toStdString() : std::string();
      if (browser_->OnDragEnter(link, url, mask)) {
        event->ignore();
        return;
      }
    }
    QWebEngineView::dragEnterEvent(event);
  }

 private:
  QtBrowser* browser_;
  const bool windowless_;
};

// The page's storage quota request, granted or refused once.
class QuotaAnswer : public CefRequestCallback {
 public:
  explicit QuotaAnswer(QWebEngineQuotaRequest request) : request_(request) {}
  void Continue(bool allow) override {
    if (answered_) return;
    answered_ = true;
    if (allow) {
      request_.accept();
    } else {
      request_.reject();
    }
  }
  void Cancel() override { Continue(false); }

 private:
  QWebEngineQuotaRequest request_;
  bool answered_ = false;
  IMPLEMENT_REFCOUNTING(QuotaAnswer);
};

// The open browser of that identifier, for callbacks that may outlive it.
QtBrowser* openBrowser(int identifier) {
  auto found = openBrowsers().find(identifier);
  return found == openBrowsers().end() || found->second->closed() ? nullptr : found->second.get();
}

}  // namespace

// ---- browser

QtBrowser::QtBrowser(int identifier, CefRefPtr<CefClient> client) : identifier_(identifier), client_(client) {
  mainFrame_ = new QtFrame(this, nextFrameId.fetch_add(1), true, std::string(), -1);
}

QtBrowser::~QtBrowser() = default;

void QtBrowser::Create(QWidget* parent, const QRect& geometry, const QUrl& url) {
  QWebEngineProfile* profile = EngineProfile();
  watchDownloads(profile);
  auto* view = new EngineView(this, windowless_ ? nullptr : parent, windowless_);
  // A windowless view renders while it is "shown", but never reaches the screen.
  if (windowless_) view->setAttribute(Qt::WA_DontShowOnScreen, true);
  auto* page = new EnginePage(profile, this, view);
  // Pages may go full screen; the client decides what that does to the windows.
  page->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
  view->setPage(page);
  view->setGeometry(geometry);
  view_ = view;
  page_ = page;
  RegisterBrowserForRequests(this, client_, mainFrame_);
  NavigationFrames navigations;
  navigations.subFrameNavigation = [id = identifier_](const std::string& url) -> int64_t {
    if (!CefCurrentlyOn(TID_UI)) return 0;  // the browser's frames are the UI thread's
    QtBrowser* browser = openBrowser(id);
    return browser ? browser->FrameForSubFrameNavigation(url) : 0;
  };
  navigations.mainFrameNavigation = [id = identifier_] {
    if (!CefCurrentlyOn(TID_UI)) return;
    if (QtBrowser* browser = openBrowser(id)) browser->ForgetPendingFrames();
  };
  AttachRequestLayer(page, identifier_, std::move(navigations));
  QObject::connect(page, &QWebEnginePage::urlChanged, view,
                   [this](const QUrl& url) { mainFrame_->SetUrl(url.toString().toStdString()); });
  QObject::connect(page, &QWebEnginePage::quotaRequested, view, [this](QWebEngineQuotaRequest request) {
    CefRefPtr<QtBrowser> keep(this);
    CefRefPtr<CefRequestHandler> handler = client_ ? client_->GetRequestHandler() : nullptr;
    CefRefPtr<QuotaAnswer> answer = new QuotaAnswer(request);
    if (!handler || !handler->OnQuotaRequest(this, request.origin().toString().toStdString(), request.requestedSize(),
                                             answer.get())) {
      answer->Continue(false);
    }
  });
  // The top frame's transport reaches the browser through this channel, in its own script world.
  auto* webChannel = new QWebChannel(page);
  channel_ = new FrameChannel([this](const QString& report) { OnPageReport(report); }, webChannel);
  webChannel->registerObject(QString::fromLatin1(kFrameHostObject), channel_);
  page->setWebChannel(webChannel, QWebEngineScript::ApplicationWorld);
  QObject::connect(page, &QWebEnginePage::loadStarted, view, [this] {
    platform::markStart("engine-load-started");
    OnLoadStarted();
  });
  QObject::connect(page, &QWebEnginePage::loadFinished, view, [this](bool ok) {
    platform::markStart("engine-load-finished");
    OnLoadFinished(ok);
  });
  auto* failureWait = new QTimer(view);
  failureWait->setSingleShot(true);
  failureWait->setInterval(kFailedLoadAnswerWaitMs);
  QObject::connect(failureWait, &QTimer::timeout, view, [this] {
    CefRefPtr<QtBrowser> keep(this);
    EndFailedLoad(QVariant());
  });
  failureWait_ = failureWait;
  QObject::connect(page, &QWebEnginePage::fullScreenRequested, view, [this](QWebEngineFullScreenRequest request) {
    request.accept();
    CefRefPtr<QtBrowser> keep(this);
    if (auto display = client_ ? client_->GetDisplayHandler() : nullptr) {
      display->OnFullscreenModeChange(this, request.toggleOn());
    }
  });
  QObject::connect(page, &QWebEnginePage::renderProcessTerminated, view,
                   [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
    // The page is gone; the browser stays open and a later load starts a new render process.
    CefRefPtr<QtBrowser> keep(this);
    EndFailedLoad(QVariant());  // a page that is gone says nothing more
    if (closed_) return;
    loading_ = false;
    topDocument_ = TopDocument();
    ReleaseAllContexts();
    if (CefRefPtr<CefRequestHandler> handler = client_ ? client_->GetRequestHandler() : nullptr) {
      cef_termination_status_t reason = TS_ABNORMAL_TERMINATION;
      if (status == QWebEnginePage::CrashedTerminationStatus) reason = TS_PROCESS_CRASHED;
      if (status == QWebEnginePage::KilledTerminationStatus) reason = TS_PROCESS_WAS_KILLED;
      handler->OnRenderProcessTerminated(this, reason);
    }
  });
  // The host's window may go first: the browser then closes as CEF closes a browser whose window dies.
  QObject::connect(view, &QObject::destroyed, [keep = CefRefPtr<QtBrowser>(this)] {
    keep->viewGoing_ = true;
    keep->CloseNow();
  });
  if (windowless_) {
    ApplyViewGeometry();
    view->show();
    auto* frames = new QTimer(view);
    frames->setInterval(1000 / std::max(1, frameRate_));
    QObject::connect(frames, &QTimer::timeout, view, [this] { CaptureFrame(); });
    frames->start();
    frameTimer_ = frames;
    // A windowless browser goes with the window it was made for, as a windowed one goes with its view.
    if (parent) {
      QObject::connect(parent, &QObject::destroyed, view, [keep = CefRefPtr<QtBrowser>(this)] { keep->CloseBrowser(true); });
    }
  } else if (parent) {
    view->show();
  }

  CefRefPtr<QtBrowser> keep(this);
  if (auto render = RenderSideHandler()) render->OnBrowserCreated(this);
  if (auto lifeSpan = client_->GetLifeSpanHandler()) lifeSpan->OnAfterCreated(this);
  if (closed_) return;
  if (closeAsked_) {
    CloseNow();
    return;
  }
  if (!url.isEmpty() && page_ && !loading_ && page_->requestedUrl().isEmpty()) {
    platform::markStart("engine-page-load");
    page_->load(url);
  }
}

bool QtBrowser::IsSame(CefRefPtr<CefBrowser> that) { return that && that->GetIdentifier() == identifier_; }

void QtBrowser::Reload() {
  if (page_ && !closed_) page_->triggerAction(QWebEnginePage::Reload);
}

void QtBrowser::StopLoad() {
  if (page_ && !closed_) page_->triggerAction(QWebEnginePage::Stop);
}

bool QtBrowser::SendProcessMessage(CefProcessId targetProcess, CefRefPtr<CefProcessMessage> message) {
  if (closed_ || !message || message->GetName().empty()) return false;
  // The render side of this process speaks to the browser side as a render process would.
  if (targetProcess == PID_BROWSER) return DeliverToBrowser(identifier_, message->Copy());
  RenderMessageReceiver& receiver = renderReceiver();
  if (receiver) return receiver(this, message);
  CefRefPtr<CefRenderProcessHandler> render = RenderSideHandler();
  if (!render) return false;
  // Delivered from the event loop, as a message to another process arrives.
  CefRefPtr<QtBrowser> keep(this);
  CefRefPtr<CefProcessMessage> copy = message->Copy();
  return CefPostTask(TID_UI, CefCreateClosureTask([keep, render, copy] {
    if (!keep->closed()) render->OnProcessMessageReceived(keep.get(), PID_BROWSER, copy);
  }));
}

void QtBrowser::CloseBrowser(bool) {
  // Pages get no say in a close here: the engine's leave-page prompt would need the page's answer.
  if (closed_ || closeAsked_) return;
  closeAsked_ = true;
  CefRefPtr<QtBrowser> keep(this);
  QTimer::singleShot(0, [keep] { keep->CloseNow(); });
}

// A windowless browser has no window of its own to offer.
CefWindowHandle QtBrowser::GetWindowHandle() {
  return closed_ || viewGoing_ || windowless_ ? nullptr : view_.data();
}

void QtBrowser::OnLoadStarted() {
  if (closed_) return;
  CefRefPtr<QtBrowser> keep(this);
  EndFailedLoad(QVariant());  // the client hears of the last load's failure before this load starts
  if (closed_) return;
  loading_ = true;
  // The frames stay until the new top document reports itself: a stopped load keeps the old one.
  auto load = client_->GetLoadHandler();
  if (!load) return;
  load->OnLoadingStateChange(this, true, false, false);
  if (!closed_) load->OnLoadStart(this, mainFrame_);
}

void QtBrowser::OnLoadFinished(bool ok) {
  if (closed_) return;
  CefRefPtr<QtBrowser> keep(this);
  EndFailedLoad(QVariant());
  if (closed_) return;
  loading_ = false;
  auto load = client_->GetLoadHandler();
  if (load) load->OnLoadingStateChange(this, false, false, false);
  if (closed_) return;
  if (ok) {
    if (load) load->OnLoadEnd(this, mainFrame_, 200);
    return;
  }
  AskWhyTheLoadFailed(page_->requestedUrl().toString().toStdString());
}

void QtBrowser::AskWhyTheLoadFailed(const std::string& failedUrl) {
  // The engine names the error only on its error page, which is in place when the failure is reported; a
  // load that was stopped (by the page's own script too) or replaced has none and keeps its document.
  // Only the page's answer says which it is, and it comes later: until then the failure waits, once.
  const unsigned long long question = ++failedLoadQuestions_;
  waitingFailure_ = question;
  failedUrl_ = failedUrl;
  // What the top document showed serves the first failure that asks it only, as its answer does.
  failureShownError_ = topDocument_.asked ? std::string() : topDocument_.shownError;
  // That report comes through the page's transport and may come after the failure (a busy machine): a missing
  // local file is known without it, so a close right after still tells its error.
  if (failureShownError_.empty()) failureShownError_ = missingLocalFileError(failedUrl);
  topDocument_.asked = true;
  if (failureWait_) failureWait_->start();
  CefRefPtr<QtBrowser> keep(this);
  page_->runJavaScript(QString::fromLatin1(kFailedLoadQuestion), QWebEngineScript::ApplicationWorld,
                       [keep, question](const QVariant& answer) {
                         // An answer after the failure ended (or of a page that went: no answer) is too late.
                         if (keep->waitingFailure_ == question) keep->EndFailedLoad(answer);
                       });
}

void QtBrowser::EndFailedLoad(const QVariant& answer) {
  if (waitingFailure_ == 0) return;
  waitingFailure_ = 0;
  if (failureWait_) failureWait_->stop();
  const std::string failedUrl = std::move(failedUrl_);
  failedUrl_.clear();
  std::string name = std::move(failureShownError_);
  failureShownError_.clear();
  // Without an answer (the browser closes, the next load starts, the page went or was too slow), the error
  // the engine's error page showed before it was asked is the error, when it showed one.
  if (answer.isValid()) {
    const QStringList said = answer.toStringList();
    name = said.size() == 2 && said[0] == QLatin1String(kEngineErrorPage) ? errorNameIn(said[1]) : std::string();
  }
  // The proxy met the network's own error; the engine saw only its connection to the proxy end.
  const int requestLayerError = TakeRequestLayerLoadError(identifier_, failedUrl);
  // The error's short name is the engine's error text.
  if (requestLayerError != 0) {
    OnFailedLoad(requestLayerError, NetErrorName(requestLayerError), failedUrl);
  } else if (!name.empty()) {
    OnFailedLoad(NetErrorFromName(name), name, failedUrl);
  } else {
    OnFailedLoad(CefLoadHandler::ERR_ABORTED, "ERR_ABORTED", failedUrl);
  }
}

void QtBrowser::OnTopDocument(const PageReport& report) {
  topDocument_ = TopDocument();
  topDocument_.token = report.document;
  topDocument_.errorPage = report.url == kEngineErrorPage;
}

void QtBrowser::OnErrorPageShown(const PageReport& report) {
  // Only the engine's error page that is the top document now, before a failed load asked it.
  if (report.document != topDocument_.token || !topDocument_.errorPage || topDocument_.asked) return;
  topDocument_.shownError = errorNameIn(QString::fromStdString(report.shown));
}

void QtBrowser::OnFailedLoad(int code, const std::string& errorText, const std::string& failedUrl) {
  auto load = client_ ? client_->GetLoadHandler() : nullptr;
  if (load) load->OnLoadError(this, mainFrame_, static_cast<CefLoadHandler::ErrorCode>(code), errorText, failedUrl);
}

void QtBrowser::CloseNow() {
  if (closed_) return;
  CefRefPtr<QtBrowser> keep(this);
  EndFailedLoad(QVariant());  // the client hears of a failed load before the close
  if (closed_) return;
  if (auto lifeSpan = client_->GetLifeSpanHandler()) lifeSpan->DoClose(this);
  closed_ = true;
  if (auto lifeSpan = client_->GetLifeSpanHandler()) lifeSpan->OnBeforeClose(this);
  ReleaseAllContexts();
  if (channel_) channel_->forget();  // the page may still report until it goes with its view
  if (auto render = RenderSideHandler()) render->OnBrowserDestroyed(this);
  mainFrame_->Invalidate();
  for (auto& entry : frames_) entry.second->Invalidate();
  frames_.clear();
  for (auto& frame : pendingFrames_) frame->Invalidate();
  pendingFrames_.clear();
  if (page_) {
    static_cast<EnginePage*>(page_.data())->forget();
    QObject::disconnect(page_, nullptr, nullptr, nullptr);
  }
  QObject::disconnect(renderWatch_);
  if (frameTimer_) frameTimer_->stop();
  if (view_ && !viewGoing_) {
    static_cast<EngineView*>(view_.data())->forget();
    QObject::disconnect(view_, nullptr, nullptr, nullptr);
    if (popup_) {
      // An open list is ended by its page, which must still be there for that: the view (with its page)
      // goes once the list has, or after a while should the page never end it.
      QPointer<QWidget> view = view_;
      QObject::connect(popup_, &QObject::destroyed, view_, [view] {
        if (view) view->deleteLater();
      });
      QTimer::singleShot(5000, view_, [view] {
        if (view) view->deleteLater();
      });
      popup_->close();
      popup_ = nullptr;
    } else {
      view_->hide();
      view_->deleteLater();  // with its page
    }
  }
  client_ = nullptr;
  ForgetBrowserForRequests(identifier_);
  openBrowsers().erase(identifier_);
}

// ---- entry points

CefRefPtr<CefBrowser> FindBrowser(int identifier) {
  auto found = openBrowsers().find(identifier);
  return found == openBrowsers().end() ? nullptr : found->second;
}

bool DeliverToBrowser(int browserIdentifier, CefRefPtr<CefProcessMessage> message) {
  return CefPostTask(TID_UI, CefCreateClosureTask([browserIdentifier, message] {
    CefRefPtr<CefBrowser> browser = FindBrowser(browserIdentifier);
    if (!browser) return;
    auto* qtBrowser = static_cast<QtBrowser*>(browser.get());
    if (auto client = qtBrowser->client()) client->OnProcessMessageReceived(browser, PID_RENDERER, message);
  }));
}

void SetRenderMessageReceiver(RenderMessageReceiver receiver) { renderReceiver() = std::move(receiver); }

}  // namespace cefstandin

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client, const CefString& url,
                                   const CefBrowserSettings& settings) {
  if (!client || !cefstandin::EngineProfile()) return false;
  platform::markStart("engine-browser-asked");
  const int identifier = cefstandin::nextBrowserId.fetch_add(1);
  CefRefPtr<cefstandin::QtBrowser> browser(new cefstandin::QtBrowser(identifier, client));
  if (windowInfo.windowless_rendering_enabled) browser->SetWindowless(settings.windowless_frame_rate);
  cefstandin::openBrowsers()[identifier] = browser;
  QPointer<QWidget> parent(static_cast<QWidget*>(windowInfo.parent_window));
  const bool hadParent = windowInfo.parent_window != nullptr;
  const QRect geometry(windowInfo.x, windowInfo.y, windowInfo.width, windowInfo.height);
  const QUrl target(QString::fromStdString(url.ToString()));
  QTimer::singleShot(0, [browser, parent, hadParent, geometry, target] {
    if (browser->closed()) return;
    browser->Create(hadParent ? parent.data() : nullptr, geometry, target);
    if (hadParent && !parent) browser->CloseBrowser(true);  // the window went before the browser came
  });
  return true;
}
