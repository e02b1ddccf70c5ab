#include "qtbrowser.h"

#include "cef/task.h"
#include "cefengine/browserhost.h"
#include "cefengine/framediff.h"
#include "cef/json.h"
#include "cefengine/engineruntime.h"
#include "platform/process.h"
#include "platform/startmarks.h"
#include "pagereport.h"
#include "pagetransport.h"
#include "renderside.h"
#include "requestlayer.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QEventLoop>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QWebEngineDownloadItem>
#include <QWebEngineFullScreenRequest>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineQuotaRequest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

namespace cefstandin {

namespace {

std::atomic<int> nextBrowserId{1};

// The open browsers. An entry holds its browser until the browser has closed.
std::map<int, CefRefPtr<QtBrowser>>& openBrowsers() {
  static auto* browsers = new std::map<int, CefRefPtr<QtBrowser>>();
  return *browsers;
}

RenderMessageReceiver& renderReceiver() {
  static auto* receiver = new RenderMessageReceiver();
  return *receiver;
}

QtBrowser* browserOfPage(QWebEnginePage* page) {
  for (auto& entry : openBrowsers()) {
    if (entry.second->page() == page) return entry.second.get();
  }
  return nullptr;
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
    if (allow && platform::startDetached("xdg-open", {url.toString(QUrl::FullyEncoded).toStdString()}) < 0) {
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

class DialogAnswer : public CefFileDialogCallback {
 public:
  void Continue(int, const std::vector<CefString>& paths) override {
    if (answered_) return;
    answered_ = true;
    accepted_ = true;
    for (const auto& path : paths) paths_ << QString::fromStdString(path.ToString());
    if (loop_) loop_->quit();
  }
  void Cancel() override {
    if (answered_) return;
    answered_ = true;
    if (loop_) loop_->quit();
  }
  bool answered_ = false;
  bool accepted_ = false;
  QStringList paths_;
  QEventLoop* loop_ = nullptr;

  IMPLEMENT_REFCOUNTING(DialogAnswer);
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

class NoMenu : public CefRunContextMenuCallback {
 public:
  void Continue(int, int) override {}
  void Cancel() override {}
  IMPLEMENT_REFCOUNTING(NoMenu);
};

class LinkDrag : public CefDragData {
 public:
  LinkDrag(bool link, std::string url) : link_(link), url_(std::move(url)) {}
  bool IsLink() override { return link_; }
  CefString GetLinkURL() override { return url_; }

 private:
  bool link_;
  std::string url_;
  IMPLEMENT_REFCOUNTING(LinkDrag);
};

class DownloadItem : public CefDownloadItem {
 public:
  explicit DownloadItem(QWebEngineDownloadItem* item)
      : item_(item), originalUrl_(item->url().toString().toStdString()), id_(item->id()) {}
  bool IsValid() override { return !item_.isNull(); }
  bool IsInProgress() override { return item_ && item_->state() == QWebEngineDownloadItem::DownloadInProgress; }
  bool IsComplete() override { return item_ && item_->state() == QWebEngineDownloadItem::DownloadCompleted; }
  bool IsCanceled() override { return item_ && item_->state() == QWebEngineDownloadItem::DownloadCancelled; }
  int64 GetReceivedBytes() override { return item_ ? item_->receivedBytes() : 0; }
  int64 GetTotalBytes() override { return item_ ? item_->totalBytes() : 0; }
  uint32 GetId() override { return id_; }
  CefString GetFullPath() override {
    if (!item_ || !started_) return CefString();
    return (item_->downloadDirectory() + "/" + item_->downloadFileName()).toStdString();
  }
  CefString GetURL() override { return item_ ? item_->url().toString().toStdString() : originalUrl_; }
  CefString GetOriginalUrl() override { return originalUrl_; }
  CefString GetSuggestedFileName() override { return item_ ? item_->suggestedFileName().toStdString() : ""; }
  void setStarted() { started_ = true; }

 private:
  QPointer<QWebEngineDownloadItem> item_;
  std::string originalUrl_;
  uint32 id_;
  bool started_ = false;
  IMPLEMENT_REFCOUNTING(DownloadItem);
};

class DownloadStart : public CefBeforeDownloadCallback {
 public:
  void Continue(const CefString& path, bool showDialog) override {
    chosen_ = true;
    path_ = path.ToString();
    showDialog_ = showDialog;
  }
  bool chosen_ = false;
  bool showDialog_ = false;
  std::string path_;
  IMPLEMENT_REFCOUNTING(DownloadStart);
};

class DownloadControl : public CefDownloadItemCallback {
 public:
  explicit DownloadControl(QWebEngineDownloadItem* item) : item_(item) {}
  void Cancel() override {
    if (item_) item_->cancel();
  }
  void Pause() override {
    if (item_) item_->pause();
  }
  void Resume() override {
    if (item_) item_->resume();
  }

 private:
  QPointer<QWebEngineDownloadItem> item_;
  IMPLEMENT_REFCOUNTING(DownloadControl);
};

// Downloads come through the profile; each goes to the browser whose page asked for it.
void watchDownloads(QWebEngineProfile* profile) {
  static QPointer<QWebEngineProfile> watched;
  if (watched == profile) return;
  watched = profile;
  QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile, [](QWebEngineDownloadItem* item) {
    QtBrowser* browser = browserOfPage(item->page());
    if (!browser) return;  // another page's: the engine's own default (cancelled unless accepted)
    CefRefPtr<QtBrowser> keep(browser);
    keep->OnDownloadRequested(item);
  });
}

cef_log_severity_t severityOf(QWebEnginePage::JavaScriptConsoleMessageLevel level) {
  switch (level) {
    case QWebEnginePage::InfoMessageLevel:
      return LOGSEVERITY_INFO;
    case QWebEnginePage::WarningMessageLevel:
      return LOGSEVERITY_WARNING;
    case QWebEnginePage::ErrorMessageLevel:
      return LOGSEVERITY_ERROR;
  }
  return LOGSEVERITY_INFO;
}

// Frame identifiers are unique in the process and small enough for the page side's 32-bit numbers.
std::atomic<int64> nextFrameId{1};

// Frames made for sub-frame navigations whose documents have not reported, per browser; a navigation
// that never gives a document (a redirect, a download, a failure) leaves one behind.
constexpr size_t kMaxPendingFrames = 32;

// A URL as the request layer and the page's report both name it: fully encoded, without its fragment
// (which no request carries).
std::string navigationUrl(const std::string& url) {
  return QUrl(QString::fromStdString(url)).adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded).toStdString();
}

// The open browser of that identifier, for callbacks that may outlive it.
QtBrowser* openBrowser(int identifier) {
  auto found = openBrowsers().find(identifier);
  return found == openBrowsers().end() || found->second->closed() ? nullptr : found->second.get();
}

}  // namespace

// ---- frames

QtFrame::QtFrame(QtBrowser* browser, int64 identifier, bool main, const std::string& name, int64 parent)
    : browser_(browser), identifier_(identifier), main_(main), parent_(parent), name_(name) {}

bool QtFrame::IsValid() { return browser_ && !browser_->closed(); }

CefString QtFrame::GetURL() {
  if (main_ && browser_ && CefCurrentlyOn(TID_UI)) return browser_->mainFrameUrl();
  std::lock_guard<std::mutex> lock(mutex_);
  return url_;
}

CefRefPtr<CefFrame> QtFrame::GetParent() {
  if (main_ || !browser_) return nullptr;
  return browser_->GetFrame(parent_);
}

CefRefPtr<CefBrowser> QtFrame::GetBrowser() { return browser_; }

void QtFrame::LoadURL(const CefString& url) {
  if (!IsValid()) return;
  if (main_) {
    browser_->loadInMainFrame(QUrl(QString::fromStdString(url.ToString())));
    return;
  }
  // A sub-frame is navigated from its parent's document: frames are found by the name the page gave.
  // The name and the URL are any text: they go in as JSON strings.
  const QJsonArray arguments{QString::fromStdString(GetName().ToString()), QString::fromStdString(url.ToString())};
  const QString script =
      QStringLiteral("(function(n,u){for(var i=0;i<window.frames.length;++i){try{if(window.frames[i].name===n)"
                     "{window.frames[i].location.href=u;return;}}catch(e){}}"
                     "var f=document.getElementsByName(n);if(f.length)f[0].src=u;}).apply(null,%1);")
          .arg(QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)));
  browser_->runInMainFrame(script);
}

void QtFrame::ExecuteJavaScript(const CefString& code, const CefString&, int) {
  if (!IsValid()) return;
  if (main_) {
    browser_->runInMainFrame(QString::fromStdString(code.ToString()));
  } else {
    browser_->runInSubFrame(identifier_, code.ToString());
  }
}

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
    loading_ = false;
    CefRefPtr<QtBrowser> keep(this);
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

CefRefPtr<CefFrame> QtBrowser::GetMainFrame() { return closed_ ? nullptr : mainFrame_; }

CefRefPtr<CefFrame> QtBrowser::GetFrame(int64 identifier) {
  if (closed_) return nullptr;
  if (identifier == mainFrame_->GetIdentifier()) return mainFrame_;
  auto found = frames_.find(identifier);
  return found == frames_.end() ? nullptr : found->second;
}

CefRefPtr<CefFrame> QtBrowser::GetFrame(const CefString& name) {
  if (closed_) return nullptr;
  if (name.empty()) return mainFrame_;
  for (auto& entry : frames_) {
    if (entry.second->GetName() == name) return entry.second;
  }
  return nullptr;
}

size_t QtBrowser::GetFrameCount() { return closed_ ? 0 : frames_.size() + 1; }

void QtBrowser::GetFrameIdentifiers(std::vector<int64>& identifiers) {
  identifiers.clear();
  if (closed_) return;
  identifiers.push_back(mainFrame_->GetIdentifier());
  for (auto& entry : frames_) identifiers.push_back(entry.first);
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

void QtBrowser::WasHidden(bool hidden) {
  if (!page_ || closed_) return;
  page_->setLifecycleState(QWebEnginePage::LifecycleState::Active);
  // A windowed view follows its window's visibility; a windowless one keeps rendering, but no frame goes
  // to the client while it is hidden, and the first one after goes out whole.
  if (!windowless_ || hidden == hidden_) return;
  hidden_ = hidden;
  if (!hidden) {
    lastFrame_ = QImage();
    contentChanged_ = true;
  }
}

void QtBrowser::NotifyMoveOrResizeStarted() {
  // An open list would stay where the window was: it is ended as its page ends it on Escape.
  if (!popup_ || closed_) return;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, 1, 0x1B, 0, QString(QChar(0x1B)));
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, 1, 0x1B, 0, QString(QChar(0x1B)));
  QPointer<QWidget> list = popup_;
  QCoreApplication::sendEvent(list, &press);
  if (list) QCoreApplication::sendEvent(list, &release);
}

void QtBrowser::SetWindowless(int frameRate) {
  windowless_ = true;
  if (frameRate > 0) frameRate_ = frameRate;
}

void QtBrowser::WasResized() {
  if (!windowless_ || closed_ || !view_) return;
  ApplyViewGeometry();
}

void QtBrowser::SendFocusEvent(bool focus) {
  if (!view_ || closed_) return;
  QWidget* target = view_->focusProxy() ? view_->focusProxy() : view_.data();
  QFocusEvent event(focus ? QEvent::FocusIn : QEvent::FocusOut, Qt::OtherFocusReason);
  QCoreApplication::sendEvent(target, &event);
  // A hidden view's window is never the focus window, so its scene moves no item's focus and the page
  // would hear of neither: the engine's own item is told directly.
  auto* quick = qobject_cast<QQuickWidget*>(target);
  if (windowless_ && quick && quick->rootObject()) {
    QFocusEvent itemEvent(focus ? QEvent::FocusIn : QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(quick->rootObject(), &itemEvent);
  }
}

void QtBrowser::Invalidate(int) {
  lastFrame_ = QImage();  // the next capture goes out whole
  contentChanged_ = true;
}

void QtBrowser::ApplyViewGeometry() {
  auto render = client_ ? client_->GetRenderHandler() : nullptr;
  if (!render || !view_ || !page_) return;
  CefRect rect;
  if (!render->GetViewRect(this, rect)) rect = CefRect(0, 0, view_->width(), view_->height());
  CefScreenInfo info;
  float scale = render->GetScreenInfo(this, info) ? info.device_scale_factor : 1.0f;
  if (!(scale > 0.0f)) scale = 1.0f;
  // The page lays out at the view's logical size and paints at the scale: the view takes the device
  // size and the page the scale as its zoom.
  const QSize device(std::max(1, static_cast<int>(std::floor(rect.width * scale))),
                     std::max(1, static_cast<int>(std::floor(rect.height * scale))));
  zoom_ = scale;
  if (view_->size() != device) view_->resize(device);
  if (!qFuzzyCompare(page_->zoomFactor(), static_cast<qreal>(scale))) page_->setZoomFactor(scale);
  contentChanged_ = true;
}

void QtBrowser::CaptureFrame() {
  if (closed_ || hidden_ || !view_ || !client_) return;
  auto render = client_->GetRenderHandler();
  if (!render) return;
  // The engine's drawing surface appears once the page has its first frame, and may be replaced.
  auto* quick = qobject_cast<QQuickWidget*>(view_->focusProxy());
  if (quick && quick->quickWindow() != watchedWindow_) {
    QObject::disconnect(renderWatch_);
    watchedWindow_ = quick->quickWindow();
    renderWatch_ = QObject::connect(quick->quickWindow(), &QQuickWindow::afterRendering, view_.data(),
                                    [this] { contentChanged_ = true; }, Qt::DirectConnection);
    contentChanged_ = true;
  }
  if (!contentChanged_ && !lastFrame_.isNull()) return;
  contentChanged_ = false;
  QImage frame = quick ? quick->grabFramebuffer() : view_->grab().toImage();
  if (frame.isNull()) {
    contentChanged_ = true;
    return;
  }
  if (frame.format() != QImage::Format_ARGB32_Premultiplied) {
    frame = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  const QRect popupRect = PopupRect();
  if (!popupRect.isEmpty()) {
    // An open list draws on its own surface, unwatched: it is taken at every tick while open, and laid
    // over the page where the page has it.
    contentChanged_ = true;
    auto* list = qobject_cast<QQuickWidget*>(popup_.data());
    const QImage shown = list ? list->grabFramebuffer() : popup_->grab().toImage();
    QPainter painter(&frame);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(popupRect.topLeft(), shown);
  }
  const std::vector<QRect> changed = ChangedRegions(lastFrame_, frame);
  if (changed.empty()) return;
  lastFrame_ = frame;
  CefRenderHandler::RectList dirty;
  for (const QRect& rect : changed) dirty.emplace_back(rect.x(), rect.y(), rect.width(), rect.height());
  CefRefPtr<QtBrowser> keep(this);
  // 32-bit premultiplied pixels lie in memory as B, G, R, A on this platform's byte order.
  render->OnPaint(this, CefRenderHandler::PET_VIEW, dirty, lastFrame_.constBits(), lastFrame_.width(),
                  lastFrame_.height());
}

namespace {

Qt::KeyboardModifiers modifiersOf(uint32_t flags) {
  Qt::KeyboardModifiers modifiers;
  if (flags & EVENTFLAG_SHIFT_DOWN) modifiers |= Qt::ShiftModifier;
  if (flags & EVENTFLAG_CONTROL_DOWN) modifiers |= Qt::ControlModifier;
  if (flags & EVENTFLAG_ALT_DOWN) modifiers |= Qt::AltModifier;
  if (flags & EVENTFLAG_IS_KEY_PAD) modifiers |= Qt::KeypadModifier;
  return modifiers;
}

Qt::MouseButtons buttonsOf(uint32_t flags) {
  Qt::MouseButtons buttons;
  if (flags & EVENTFLAG_LEFT_MOUSE_BUTTON) buttons |= Qt::LeftButton;
  if (flags & EVENTFLAG_MIDDLE_MOUSE_BUTTON) buttons |= Qt::MiddleButton;
  if (flags & EVENTFLAG_RIGHT_MOUSE_BUTTON) buttons |= Qt::RightButton;
  return buttons;
}

// Windows virtual keys of the keys whose press the engine reads as a character of its own.
QString controlTextOf(int virtualKey) {
  switch (virtualKey) {
    case 0x08: return QStringLiteral("\b");
    case 0x09: return QStringLiteral("\t");
    case 0x0D: return QStringLiteral("\r");
    case 0x1B: return QString(QChar(0x1B));
    default: return QString();
  }
}

// The Qt key of a Windows virtual key.
int qtKeyOfVirtualKey(int virtualKey) {
  if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9')) return virtualKey;
  if (virtualKey >= 0x60 && virtualKey <= 0x69) return Qt::Key_0 + (virtualKey - 0x60);
  if (virtualKey >= 0x70 && virtualKey <= 0x87) return Qt::Key_F1 + (virtualKey - 0x70);
  static const std::pair<int, int> keys[] = {
      {0x08, Qt::Key_Backspace}, {0x09, Qt::Key_Tab},      {0x0C, Qt::Key_Clear},    {0x0D, Qt::Key_Return},
      {0x10, Qt::Key_Shift},     {0x11, Qt::Key_Control},  {0x12, Qt::Key_Alt},      {0x13, Qt::Key_Pause},
      {0x14, Qt::Key_CapsLock},  {0x1B, Qt::Key_Escape},   {0x20, Qt::Key_Space},    {0x21, Qt::Key_PageUp},
      {0x22, Qt::Key_PageDown},  {0x23, Qt::Key_End},      {0x24, Qt::Key_Home},     {0x25, Qt::Key_Left},
      {0x26, Qt::Key_Up},        {0x27, Qt::Key_Right},    {0x28, Qt::Key_Down},     {0x2D, Qt::Key_Insert},
      {0x2E, Qt::Key_Delete},    {0x5B, Qt::Key_Meta},     {0x5C, Qt::Key_Meta},     {0x6A, Qt::Key_Asterisk},
      {0x6B, Qt::Key_Plus},      {0x6D, Qt::Key_Minus},    {0x6E, Qt::Key_Period},   {0x6F, Qt::Key_Slash},
      {0x90, Qt::Key_NumLock},   {0xA0, Qt::Key_Shift},    {0xA1, Qt::Key_Shift},    {0xA2, Qt::Key_Control},
      {0xA3, Qt::Key_Control},   {0xA4, Qt::Key_Alt},      {0xA5, Qt::Key_Alt},      {0xBA, Qt::Key_Semicolon},
      {0xBB, Qt::Key_Equal},     {0xBC, Qt::Key_Comma},    {0xBD, Qt::Key_Minus},    {0xBE, Qt::Key_Period},
      {0xBF, Qt::Key_Slash},     {0xC0, Qt::Key_QuoteLeft}, {0xDB, Qt::Key_BracketLeft}, {0xDC, Qt::Key_Backslash},
      {0xDD, Qt::Key_BracketRight}, {0xDE, Qt::Key_Apostrophe},
  };
  for (const auto& pair : keys) {
    if (pair.first == virtualKey) return pair.second;
  }
  return 0;
}

}  // namespace

QWidget* QtBrowser::InputTarget() const {
  if (!windowless_ || closed_ || !view_) return nullptr;
  return view_->focusProxy() ? view_->focusProxy() : view_.data();
}

void QtBrowser::OnPopupShown(QWidget* popup) {
  popup_ = popup;
  contentChanged_ = true;
}

void QtBrowser::OnPopupHidden(QWidget* popup) {
  if (popup_ == popup) popup_ = nullptr;
  contentChanged_ = true;  // the page again without the list
}

QRect QtBrowser::PopupRect() const {
  if (!popup_ || !popup_->isVisible() || !view_) return QRect();
  // Both are windows: the engine places the list by the view's own place.
  return QRect(popup_->pos() - view_->mapToGlobal(QPoint(0, 0)), popup_->size());
}

QWidget* QtBrowser::MouseTarget(QPointF* point) const {
  QWidget* target = InputTarget();
  const QRect list = PopupRect();
  if (!target || list.isEmpty() || !list.contains(point->toPoint())) return target;
  *point -= list.topLeft();
  return popup_;
}

QPointF QtBrowser::DevicePoint(const CefMouseEvent& event) const {
  return QPointF(std::floor(event.x * zoom_), std::floor(event.y * zoom_));
}

void QtBrowser::SendMouseClickEvent(const CefMouseEvent& event, CefMouseButtonType type, bool mouseUp,
                                    int clickCount) {
  QWidget* target = InputTarget();
  if (!target) return;
  const Qt::MouseButton button = type == MBT_RIGHT ? Qt::RightButton : type == MBT_MIDDLE ? Qt::MiddleButton : Qt::LeftButton;
  if (mouseUp) {
    pressedButtons_ &= ~button;
  } else {
    pressedButtons_ |= button;
  }
  const QEvent::Type kind = mouseUp ? QEvent::MouseButtonRelease
                                    : clickCount >= 2 ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress;
  QPointF point = DevicePoint(event);
  lastMousePoint_ = point;
  if (!mouseUp && !PopupRect().isEmpty() && !PopupRect().contains(point.toPoint())) {
    // A press beside an open list closes it, as a click beside a pop-up does; the press ends there.
    popup_->close();
    return;
  }
  target = MouseTarget(&point);
  QMouseEvent mouse(kind, point, point, target->mapToGlobal(point.toPoint()), button, pressedButtons_,
                    modifiersOf(event.modifiers));
  QCoreApplication::sendEvent(target, &mouse);
}

void QtBrowser::SendMouseMoveEvent(const CefMouseEvent& event, bool mouseLeave) {
  QWidget* target = InputTarget();
  if (!target) return;
  if (mouseLeave) {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(target, &leave);
    return;
  }
  QPointF point = DevicePoint(event);
  lastMousePoint_ = point;
  target = MouseTarget(&point);
  QMouseEvent mouse(QEvent::MouseMove, point, point, target->mapToGlobal(point.toPoint()), Qt::NoButton,
                    buttonsOf(event.modifiers), modifiersOf(event.modifiers));
  QCoreApplication::sendEvent(target, &mouse);
}

void QtBrowser::SendMouseWheelEvent(const CefMouseEvent& event, int deltaX, int deltaY) {
  QWidget* target = InputTarget();
  if (!target) return;
  QPointF point = DevicePoint(event);
  target = MouseTarget(&point);
  QWheelEvent wheel(point, target->mapToGlobal(point.toPoint()), QPoint(), QPoint(deltaX, deltaY),
                    buttonsOf(event.modifiers), modifiersOf(event.modifiers), Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(target, &wheel);
}

void QtBrowser::SendKeyEvent(const CefKeyEvent& event) {
  QWidget* target = InputTarget();
  if (!target) return;
  if (event.type == KEYEVENT_CHAR) {
    // Characters arrive as text committed by an input method: no key of their own reaches the page, and a
    // character outside the first plane comes in two halves.
    const char16_t unit = static_cast<char16_t>(event.windows_key_code);
    if (unit < 0x20 || unit == 0x7F) return;  // the key's own press carries these
    QString text;
    if (QChar::isHighSurrogate(unit)) {
      pendingHighSurrogate_ = unit;
      return;
    }
    if (QChar::isLowSurrogate(unit)) {
      if (!pendingHighSurrogate_) return;
      text = QString(QChar(pendingHighSurrogate_)) + QChar(unit);
    } else {
      text = QString(QChar(unit));
    }
    pendingHighSurrogate_ = 0;
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(target, &commit);
    return;
  }
  const bool press = event.type != KEYEVENT_KEYUP;
  const QString text = controlTextOf(event.windows_key_code);
  QKeyEvent key(press ? QEvent::KeyPress : QEvent::KeyRelease, qtKeyOfVirtualKey(event.windows_key_code),
                modifiersOf(event.modifiers), static_cast<quint32>((event.native_key_code >> 16) & 0xFF),
                static_cast<quint32>(event.windows_key_code), 0, text);
  QCoreApplication::sendEvent(target, &key);
}

void QtBrowser::SetFocus(bool focus) {
  if (!view_ || closed_) return;
  if (focus) {
    view_->setFocus();
  } else if (view_->hasFocus()) {
    view_->clearFocus();
  }
}

void QtBrowser::SendCaptureLostEvent() {
  QWidget* target = InputTarget();
  if (!target) return;
  // The buttons still held go up where the mouse was last, so the engine ends what a held button began
  // (a selection, a drag) and a later press is a press of its button alone.
  for (Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton, Qt::RightButton}) {
    if (!(pressedButtons_ & button)) continue;
    pressedButtons_ &= ~button;
    QPointF point = lastMousePoint_;
    QWidget* to = MouseTarget(&point);
    QMouseEvent release(QEvent::MouseButtonRelease, point, point, to->mapToGlobal(point.toPoint()), button,
                        pressedButtons_, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &release);
  }
}

void QtBrowser::SetMouseCursorChangeDisabled(bool disabled) {
  cursorChangeDisabled_ = disabled;
  QWidget* engineWidget = view_ ? view_->focusProxy() : nullptr;
  if (disabled && engineWidget && engineWidget->testAttribute(Qt::WA_SetCursor)) engineWidget->unsetCursor();
}

void QtBrowser::OnEngineCursor(QWidget* widget) {
  if (closed_) return;
  if (cursorChangeDisabled_) {
    // The page does not change the cursor: the widget keeps its window's.
    if (widget->testAttribute(Qt::WA_SetCursor)) widget->unsetCursor();
    return;
  }
  if (!windowless_ || !widget->testAttribute(Qt::WA_SetCursor)) return;
  auto render = client_ ? client_->GetRenderHandler() : nullptr;
  if (render) render->OnCursorChange(this, widget->cursor().shape());
}

std::string QtBrowser::mainFrameUrl() const {
  if (!page_) return std::string();
  return page_->url().toString().toStdString();
}

void QtBrowser::loadInMainFrame(const QUrl& url) {
  if (page_ && !closed_) page_->load(url);
}

void QtBrowser::runInMainFrame(const QString& code) {
  if (page_ && !closed_) page_->runJavaScript(code);
}

void QtBrowser::runInSubFrame(int64 frameId, const std::string& code) {
  if (closed_ || !channel_) return;
  for (const auto& [pageNumber, id] : pageFrames_) {
    if (id != frameId) continue;
    auto context = contexts_.find(pageNumber);
    if (context == contexts_.end()) return;
    // The frame's transport puts the code into its document as a script of the page's.
    QJsonObject envelope;
    envelope.insert(QStringLiteral("f"), static_cast<double>(pageNumber));
    envelope.insert(QStringLiteral("d"), QString::fromStdString(context->second->document()));
    envelope.insert(QStringLiteral("s"), QString::fromStdString(code));
    emit channel_->deliver(QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact)));
    return;
  }
}

void QtBrowser::OnPageReport(const QString& text) {
  if (closed_) return;
  std::optional<PageReport> report = ParsePageReport(text.toStdString());
  if (!report) {
    LOG(WARNING) << "malformed page report dropped";
    return;
  }
  CefRefPtr<QtBrowser> keep(this);
  switch (report->kind) {
    case PageReport::Kind::Frame: OnFrameDocument(*report); break;
    case PageReport::Kind::Gone:
      if (ContextOf(report->frame, report->document)) ReleaseContext(report->frame);
      break;
    case PageReport::Kind::Removed: OnFrameGone(report->frame); break;
    case PageReport::Kind::Call: OnPageCall(*report); break;
    case PageReport::Kind::Error: OnPageError(*report); break;
    case PageReport::Kind::Refused:
      LOG(WARNING) << "browser[" << identifier_ << "]: a page message that named frame " << report->frame
                   << " came from frame " << report->from << " and was refused";
      break;
  }
}

void QtBrowser::OnFrameDocument(const PageReport& report) {
  CefRefPtr<CefFrame> frame;
  if (report.frame == 0) {
    // A new top document: every document of the page before it has gone.
    ReleaseAllContexts();
    std::map<int64, CefRefPtr<QtFrame>> gone;
    gone.swap(frames_);
    for (auto& entry : gone) DropFrame(entry.second);
    pageFrames_.clear();
    frame = mainFrame_;
  } else {
    ReleaseContext(report.frame);
    auto known = pageFrames_.find(report.frame);
    if (known == pageFrames_.end()) {
      auto parentKnown = pageFrames_.find(report.parent);
      const int64 parentId = parentKnown == pageFrames_.end() ? mainFrame_->GetIdentifier() : parentKnown->second;
      // The frame its navigation was made for, else one of its own (a document the request layer did not
      // see come: about:blank, a document written by script).
      CefRefPtr<QtFrame> made = TakePendingFrame(report.url);
      if (made) {
        made->SetParent(parentId);
      } else {
        made = new QtFrame(this, nextFrameId.fetch_add(1), false, report.name, parentId);
      }
      known = pageFrames_.emplace(report.frame, made->GetIdentifier()).first;
      frames_.emplace(made->GetIdentifier(), made);
    }
    CefRefPtr<QtFrame> subFrame = frames_[known->second];
    subFrame->SetName(report.name);
    subFrame->SetUrl(report.url);
    RegisterFrameForRequests(identifier_, subFrame.get());
    frame = subFrame.get();
  }
  CefRefPtr<PageContext> context(new PageContext(this, frame, report.frame, report.document));
  contexts_[report.frame] = context;
  if (auto render = RenderSideHandler()) render->OnContextCreated(this, frame, context.get());
}

void QtBrowser::OnFrameGone(long long pageNumber) {
  if (pageNumber == 0) return;  // the main frame stays
  ReleaseContext(pageNumber);
  auto known = pageFrames_.find(pageNumber);
  if (known == pageFrames_.end()) return;
  auto found = frames_.find(known->second);
  if (found != frames_.end()) {
    CefRefPtr<QtFrame> frame = found->second;
    frames_.erase(found);
    DropFrame(frame);
  }
  pageFrames_.erase(known);
}

void QtBrowser::DropFrame(CefRefPtr<QtFrame> frame) {
  ForgetFrameForRequests(identifier_, frame->GetIdentifier());
  frame->Invalidate();
}

int64 QtBrowser::FrameForSubFrameNavigation(const std::string& url) {
  if (closed_) return 0;
  CefRefPtr<QtFrame> frame(
      new QtFrame(this, nextFrameId.fetch_add(1), false, std::string(), mainFrame_->GetIdentifier()));
  frame->SetUrl(url);
  pendingFrames_.push_back(frame);
  RegisterFrameForRequests(identifier_, frame.get());
  if (pendingFrames_.size() > kMaxPendingFrames) {
    CefRefPtr<QtFrame> oldest = pendingFrames_.front();
    pendingFrames_.erase(pendingFrames_.begin());
    DropFrame(oldest);
  }
  return frame->GetIdentifier();
}

void QtBrowser::ForgetPendingFrames() {
  std::vector<CefRefPtr<QtFrame>> gone;
  gone.swap(pendingFrames_);
  for (auto& frame : gone) DropFrame(frame);
}

CefRefPtr<QtFrame> QtBrowser::TakePendingFrame(const std::string& url) {
  const std::string wanted = navigationUrl(url);
  for (auto it = pendingFrames_.rbegin(); it != pendingFrames_.rend(); ++it) {
    if (navigationUrl((*it)->GetURL().ToString()) != wanted) continue;
    CefRefPtr<QtFrame> frame = *it;
    pendingFrames_.erase(std::next(it).base());
    return frame;
  }
  return nullptr;
}

void QtBrowser::OnPageCall(const PageReport& report) {
  CefRefPtr<PageContext> context = ContextOf(report.frame, report.document);
  if (!context) return;
  CefRefPtr<CefV8Value> object = context->GetGlobal()->GetValue(report.object);
  CefRefPtr<CefV8Value> function = object ? object->GetValue(report.function) : nullptr;
  CefRefPtr<CefV8Handler> handler = function ? function->GetFunctionHandler() : nullptr;
  if (!handler) return;
  // The page has its answer already (its script checks the arguments as the handler does).
  CefRefPtr<CefV8Value> result;
  CefString exception;
  handler->Execute(report.function, object, report.arguments, result, exception);
}

void QtBrowser::OnPageError(const PageReport& report) {
  CefRefPtr<PageContext> context = ContextOf(report.frame, report.document);
  if (!context || !ReportsUncaughtErrors()) return;
  CefRefPtr<CefRenderProcessHandler> render = RenderSideHandler();
  if (!render) return;
  // The page names the error's first column (from 1) only: the range is that one character, and the
  // positions in the script are not known.
  const int start = report.column > 0 ? report.column - 1 : 0;
  const int end = report.column > 0 ? report.column : 0;
  CefRefPtr<CefV8Exception> exception(
      new CefV8Exception(report.message, report.source, report.line, 0, 0, start, end));
  render->OnUncaughtException(this, context->GetFrame(), context.get(), exception, new CefV8StackTrace());
}

CefRefPtr<PageContext> QtBrowser::ContextOf(long long pageNumber, const std::string& document) {
  auto found = contexts_.find(pageNumber);
  if (found == contexts_.end() || found->second->document() != document) return nullptr;
  return found->second;
}

void QtBrowser::ReleaseContext(long long pageNumber) {
  auto found = contexts_.find(pageNumber);
  if (found == contexts_.end()) return;
  CefRefPtr<PageContext> context = found->second;
  contexts_.erase(found);
  if (auto render = RenderSideHandler()) render->OnContextReleased(this, context->GetFrame(), context.get());
  context->Invalidate();
}

void QtBrowser::ReleaseAllContexts() {
  // Sub-frames before the main frame, as their documents hang below it.
  std::vector<long long> numbers;
  for (auto& entry : contexts_) numbers.push_back(entry.first);
  for (auto it = numbers.rbegin(); it != numbers.rend(); ++it) ReleaseContext(*it);
}

bool QtBrowser::DeliverToPage(long long pageNumber, const std::string& document,
                              CefRefPtr<CefDictionaryValue> message) {
  if (closed_ || !channel_ || !ContextOf(pageNumber, document)) return false;
  CefRefPtr<CefDictionaryValue> envelope = CefDictionaryValue::Create();
  envelope->SetDouble("f", static_cast<double>(pageNumber));
  envelope->SetString("d", document);
  envelope->SetDictionary("b", message->Copy(false));
  CefRefPtr<CefValue> root = CefValue::Create();
  root->SetDictionary(envelope);
  const std::string text = CefWriteJSON(root, JSON_WRITER_DEFAULT).ToString();
  if (text.empty()) return false;
  emit channel_->deliver(QString::fromStdString(text));
  return true;
}

void QtBrowser::OnPopupAsked() {
  CefRefPtr<QtBrowser> keep(this);
  if (auto lifeSpan = client_ ? client_->GetLifeSpanHandler() : nullptr) {
    // The engine names neither the target nor the frame name before the window would exist.
    lifeSpan->OnBeforePopup(this, mainFrame_, CefString(), CefString());
  }
}

bool QtBrowser::OnConsoleMessage(QWebEnginePage::JavaScriptConsoleMessageLevel level, const QString& message,
                                 int line, const QString& source) {
  CefRefPtr<QtBrowser> keep(this);
  auto display = client_ ? client_->GetDisplayHandler() : nullptr;
  return display && display->OnConsoleMessage(this, severityOf(level), message.toStdString(), source.toStdString(),
                                              line);
}

bool QtBrowser::OnContextMenu() {
  CefRefPtr<QtBrowser> keep(this);
  auto menu = client_ ? client_->GetContextMenuHandler() : nullptr;
  return menu && menu->RunContextMenu(this, mainFrame_, new NoMenu());
}

bool QtBrowser::OnDragEnter(bool link, const std::string& linkUrl, int mask) {
  CefRefPtr<QtBrowser> keep(this);
  auto drag = client_ ? client_->GetDragHandler() : nullptr;
  return drag && drag->OnDragEnter(this, new LinkDrag(link, linkUrl), mask);
}

bool QtBrowser::OnChooseFiles(int engineMode, const QStringList& accepted, QStringList* chosen) {
  auto dialogs = client_ ? client_->GetDialogHandler() : nullptr;
  if (!dialogs) return false;
  std::vector<CefString> filters;
  for (const QString& filter : accepted) filters.emplace_back(filter.toStdString());
  // The engine's own chooser modes arrive in the page's enum: 2 chooses a folder, 3 saves.
  int cefMode = CefDialogHandler::FILE_DIALOG_OPEN;
  switch (engineMode) {
    case QWebEnginePage::FileSelectOpenMultiple:
      cefMode = CefDialogHandler::FILE_DIALOG_OPEN_MULTIPLE;
      break;
    case 2:
      cefMode = CefDialogHandler::FILE_DIALOG_OPEN_FOLDER;
      break;
    case 3:
      cefMode = CefDialogHandler::FILE_DIALOG_SAVE;
      break;
    default:
      break;
  }
  CefRefPtr<DialogAnswer> answer(new DialogAnswer());
  if (!dialogs->OnFileDialog(this, cefMode, CefString(), CefString(), filters, 0, answer.get())) return false;
  if (!answer->answered_) {
    // The engine asks synchronously: wait for the client's answer.
    QEventLoop loop;
    answer->loop_ = &loop;
    loop.exec();
    answer->loop_ = nullptr;
  }
  if (answer->accepted_) *chosen = answer->paths_;
  return true;
}

void QtBrowser::OnDownloadRequested(QWebEngineDownloadItem* item) {
  auto downloads = client_ ? client_->GetDownloadHandler() : nullptr;
  if (!downloads || closed_) return;
  CefRefPtr<DownloadItem> record(new DownloadItem(item));
  CefRefPtr<DownloadStart> start(new DownloadStart());
  downloads->OnBeforeDownload(this, record.get(), item->suggestedFileName().toStdString(), start.get());
  if (!start->chosen_) {
    item->cancel();
    return;
  }
  // No path of the client's: the engine's own folder and the suggested name.
  QString path = start->path_.empty() ? item->downloadDirectory() + "/" + item->downloadFileName()
                                      : QString::fromStdString(start->path_);
  if (start->showDialog_) {
    path = AskDownloadPath(path);
    if (path.isEmpty() || closed_) {
      item->cancel();
      return;
    }
  }
  const int slash = path.lastIndexOf('/');
  if (slash > 0) {
    item->setDownloadDirectory(path.left(slash));
    item->setDownloadFileName(path.mid(slash + 1));
  } else {
    item->setDownloadFileName(path);
  }
  record->setStarted();
  CefRefPtr<DownloadControl> control(new DownloadControl(item));
  CefRefPtr<QtBrowser> keep(this);
  auto update = [keep, record, control] {
    if (keep->closed()) return;
    if (auto handler = keep->client() ? keep->client()->GetDownloadHandler() : nullptr) {
      handler->OnDownloadUpdated(keep.get(), record.get(), control.get());
    }
  };
  QObject::connect(item, &QWebEngineDownloadItem::downloadProgress, item, update);
  QObject::connect(item, &QWebEngineDownloadItem::stateChanged, item, update);
  item->accept();
}

QString QtBrowser::AskDownloadPath(const QString& proposed) {
  QFileDialog dialog(view_ ? view_->window() : nullptr);
  dialog.setObjectName(QStringLiteral("engine-download-dialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  const int slash = proposed.lastIndexOf('/');
  if (slash > 0) dialog.setDirectory(proposed.left(slash));
  dialog.selectFile(proposed.mid(slash + 1));
  if (dialog.exec() != QDialog::Accepted) return QString();
  return dialog.selectedFiles().value(0);
}

void QtBrowser::OnLoadStarted() {
  if (closed_) return;
  CefRefPtr<QtBrowser> keep(this);
  loading_ = true;
  ++navigation_;
  // The frames stay until the new top document reports itself: a stopped load keeps the old one.
  auto load = client_->GetLoadHandler();
  if (!load) return;
  load->OnLoadingStateChange(this, true, false, false);
  if (!closed_) load->OnLoadStart(this, mainFrame_);
}

void QtBrowser::OnLoadFinished(bool ok) {
  if (closed_) return;
  CefRefPtr<QtBrowser> keep(this);
  loading_ = false;
  auto load = client_->GetLoadHandler();
  if (load) load->OnLoadingStateChange(this, false, false, false);
  if (closed_) return;
  if (ok) {
    if (load) load->OnLoadEnd(this, mainFrame_, 200);
    return;
  }
  // The engine names the error only on its error page, which is in place when the failure is reported;
  // a load that was stopped or replaced has none.
  const std::string failedUrl = page_->requestedUrl().toString().toStdString();
  const unsigned long long navigation = navigation_;
  page_->toHtml([keep, failedUrl, navigation](const QString& html) {
    if (keep->closed()) return;
    const std::string name = navigation == keep->navigation_ ? NetErrorNameInErrorPage(html.toStdString()) : "";
    // The error's short name is the engine's error text.
    // The proxy met the network's own error; the engine saw only its connection to the proxy end.
    const int proxyError = TakeRequestLayerLoadError(keep->GetIdentifier(), failedUrl);
    if (proxyError != 0 && navigation == keep->navigation_) {
      keep->OnFailedLoad(proxyError, NetErrorName(proxyError), failedUrl);
    } else if (name.empty()) {
      keep->OnFailedLoad(CefLoadHandler::ERR_ABORTED, "ERR_ABORTED", failedUrl);
    } else {
      keep->OnFailedLoad(NetErrorFromName(name), name, failedUrl);
    }
  });
}

void QtBrowser::OnFailedLoad(int code, const std::string& errorText, const std::string& failedUrl) {
  auto load = client_ ? client_->GetLoadHandler() : nullptr;
  if (load) load->OnLoadError(this, mainFrame_, static_cast<CefLoadHandler::ErrorCode>(code), errorText, failedUrl);
}

void QtBrowser::CloseNow() {
  if (closed_) return;
  CefRefPtr<QtBrowser> keep(this);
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
