// The page's own events that go to the client's handlers: pop-ups asked for, console messages, context
// menus, drags and file choosers.
#include "qtbrowser_internal.h"

#include <QEventLoop>

namespace cefstandin {

namespace {

// The callback handed to the client's file dialog handler. Only the first Continue or Cancel
// counts, and later ones return at once because answered_ is already set.
class DialogAnswer : public CefFileDialogCallback {
 public:
  void Continue(int, const std::vector<CefString>& paths) override {
    if (answered_) return;
    answered_ = true;
    accepted_ = true;
    // The int argument is ignored, and each path is converted through std::string.
    for (const auto& path : paths) paths_ << QString::fromStdString(path.ToString());
    if (loop_) loop_->quit();
  }
  // accepted_ stays false, so OnChooseFiles leaves *chosen untouched yet still reports the request
  // handled.
  void Cancel() override {
    if (answered_) return;
    answered_ = true;
    if (loop_) loop_->quit();
  }
  bool answered_ = false;
  bool accepted_ = false;
  QStringList paths_;
  // Non-null only while OnChooseFiles runs its local loop, so an answer given outside that wait
  // quits nothing.
  QEventLoop* loop_ = nullptr;

  IMPLEMENT_REFCOUNTING(DialogAnswer);
};

// A context-menu callback whose Continue and Cancel do nothing, so a command the client picks has
// no effect.
class NoMenu : public CefRunContextMenuCallback {
 public:
  void Continue(int, int) override {}
  void Cancel() override {}
  IMPLEMENT_REFCOUNTING(NoMenu);
};

// Drag data that carries only whether the drag is a link and its URL.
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

// Levels outside the three listed fall back to info.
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

}  // namespace

void QtBrowser::OnPopupAsked() {
  // Holds a reference across the client's call, so the browser stays alive even if the client
  // drops its own references meanwhile.
  CefRefPtr<QtBrowser> keep(this);
  // Without a client or a life-span handler the request goes unreported, and OnBeforePopup's
  // result is not used.
  if (auto lifeSpan = client_ ? client_->GetLifeSpanHandler() : nullptr) {
    // The engine names neither the target nor the frame name before the window would exist.
    lifeSpan->OnBeforePopup(this, mainFrame_, CefString(), CefString());
  }
}

bool QtBrowser::OnConsoleMessage(QWebEnginePage::JavaScriptConsoleMessageLevel level, const QString& message,
                                 int line, const QString& source) {
  CefRefPtr<QtBrowser> keep(this);
  auto display = client_ ? client_->GetDisplayHandler() : nullptr;
  // True only when a display handler exists and itself returns true.
  return display && display->OnConsoleMessage(this, severityOf(level), message.toStdString(), source.toStdString(),
                                              line);
}

bool QtBrowser::OnContextMenu() {
  CefRefPtr<QtBrowser> keep(this);
  auto menu = client_ ? client_->GetContextMenuHandler() : nullptr;
  // The menu is attributed to the main frame, and each call hands over a new NoMenu.
  return menu && menu->RunContextMenu(this, mainFrame_, new NoMenu());
}

bool QtBrowser::OnDragEnter(bool link, const std::string& linkUrl, int mask) {
  CefRefPtr<QtBrowser> keep(this);
  auto drag = client_ ? client_->GetDragHandler() : nullptr;
  // The drag data is built from the link flag and URL only.
  return drag && drag->OnDragEnter(this, new LinkDrag(link, linkUrl), mask);
}

// Returns false when there is no dialog handler or it declines. Otherwise it returns true, even
// after Cancel, with *chosen set only when the client accepted.
bool QtBrowser::OnChooseFiles(int engineMode, const QStringList& accepted, QStringList* chosen) {
  auto dialogs = client_ ? client_->GetDialogHandler() : nullptr;
  if (!dialogs) return false;
  std::vector<CefString> filters;
  for (const QString& filter : accepted) filters.emplace_back(filter.toStdString());
  // The engine's own chooser modes arrive in the page's enum: 2 chooses a folder, 3 saves.
  int cefMode = CefDialogHandler::FILE_DIALOG_OPEN;
  // FileSelectOpenMultiple gives OPEN_MULTIPLE, 2 gives a folder chooser and 3 gives save.
  // Anything else, FileSelectOpen included, stays OPEN.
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
  // The title and default path are empty and the selected filter is 0. The local CefRefPtr keeps
  // the answer alive through the wait.
  if (!dialogs->OnFileDialog(this, cefMode, CefString(), CefString(), filters, 0, answer.get())) return false;
  // A handler that answered inside OnFileDialog needs no loop. Otherwise the nested loop runs UI
  // events until Continue or Cancel quits it.
  if (!answer->answered_) {
    // The engine asks synchronously: wait for the client's answer.
    QEventLoop loop;
    answer->loop_ = &loop;
    loop.exec();
    // Cleared before the loop leaves scope.
    answer->loop_ = nullptr;
  }
  if (answer->accepted_) *chosen = answer->paths_;
  return true;
}

}  // namespace cefstandin
