// The browser's frames: the frame objects, the registry of the page's frames and their documents
// (contexts), frames made for sub-frame navigations, and the page's reports and calls.
#include "qtbrowser_internal.h"

#include "cef/json.h"
#include "cef/task.h"
#include "pagereport.h"
#include "pagetransport.h"
#include "renderside.h"
#include "requestlayer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>

namespace cefstandin {

// Frame identifiers are unique in the process and small enough for the page side's 32-bit numbers.
std::atomic<int64> nextFrameId{1};

namespace {

// Frames made for sub-frame navigations whose documents have not reported, per browser; a navigation
// that never gives a document (a redirect, a download, a failure) leaves one behind.
constexpr size_t kMaxPendingFrames = 32;

// A URL as the request layer and the page's report both name it: fully encoded, without its fragment
// (which no request carries).
std::string navigationUrl(const std::string& url) {
  return QUrl(QString::fromStdString(url)).adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded).toStdString();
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
    case PageReport::Kind::ErrorPage: OnErrorPageShown(*report); break;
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
    OnTopDocument(report);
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

}  // namespace cefstandin
