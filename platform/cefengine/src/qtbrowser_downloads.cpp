// Downloads: the profile's download requests go to the browser whose page asked, then to the client's
// download handler, with the engine's own save dialog when the client asks for one.
#include "qtbrowser_internal.h"

#include <QFileDialog>
#include <QWebEngineDownloadItem>
#include <QWebEngineProfile>

namespace cefstandin {

namespace {

// Scans every open browser and compares its page pointer, so it returns nullptr for a page that no
// browser here owns.
QtBrowser* browserOfPage(QWebEnginePage* page) {
  for (auto& entry : openBrowsers()) {
    if (entry.second->page() == page) return entry.second.get();
  }
  return nullptr;
}

// Holds the engine item through a QPointer. Once that item is deleted, the state queries answer
// false or 0, and GetURL falls back to the URL taken at construction. The id is likewise copied up
// front, so it outlives the item.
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
  // Stays empty until setStarted, which OnDownloadRequested calls only after the directory and
  // file name are settled.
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

// Records the client's choice. OnDownloadRequested reads it right after OnBeforeDownload returns,
// so a Continue that comes later is never read.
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

// Each call does nothing once the engine item is gone, because the QPointer is then null.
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

}  // namespace

// Downloads come through the profile; each goes to the browser whose page asked for it.
void watchDownloads(QWebEngineProfile* profile) {
  // Calling this again with the same profile returns early, so it never adds a second connection
  // for one profile.
  static QPointer<QWebEngineProfile> watched;
  if (watched == profile) return;
  watched = profile;
  QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile, [](QWebEngineDownloadItem* item) {
    QtBrowser* browser = browserOfPage(item->page());
    if (!browser) return;  // another page's: the engine's own default (cancelled unless accepted)
    // Holds a reference so the browser outlives the handler call, even if the client closes it
    // meanwhile.
    CefRefPtr<QtBrowser> keep(browser);
    keep->OnDownloadRequested(item);
  });
}

void QtBrowser::OnDownloadRequested(QWebEngineDownloadItem* item) {
  auto downloads = client_ ? client_->GetDownloadHandler() : nullptr;
  if (!downloads || closed_) return;
  CefRefPtr<DownloadItem> record(new DownloadItem(item));
  CefRefPtr<DownloadStart> start(new DownloadStart());
  downloads->OnBeforeDownload(this, record.get(), item->suggestedFileName().toStdString(), start.get());
  // If the client did not call Continue during OnBeforeDownload, the download is cancelled.
  if (!start->chosen_) {
    item->cancel();
    return;
  }
  // No path of the client's: the engine's own folder and the suggested name.
  QString path = start->path_.empty() ? item->downloadDirectory() + "/" + item->downloadFileName()
                                      : QString::fromStdString(start->path_);
  // The dialog runs modally, and the browser may close while it is open. That is why closed_ is
  // checked again once it returns.
  if (start->showDialog_) {
    path = AskDownloadPath(path);
    if (path.isEmpty() || closed_) {
      item->cancel();
      return;
    }
  }
  // The path splits at its last slash. For example, "/tmp/a.zip" gives the directory "/tmp" and
  // the name "a.zip". With no slash, lastIndexOf gives -1, so only the name is set and the engine
  // keeps its own directory.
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
  // Copies of the three reference-counted pointers live as long as these connections do. The
  // connections have the item as receiver, so they end with it.
  auto update = [keep, record, control] {
    if (keep->closed()) return;
    if (auto handler = keep->client() ? keep->client()->GetDownloadHandler() : nullptr) {
      handler->OnDownloadUpdated(keep.get(), record.get(), control.get());
    }
  };
  QObject::connect(item, &QWebEngineDownloadItem::downloadProgress, item, update);
  QObject::connect(item, &QWebEngineDownloadItem::stateChanged, item, update);
  // Accepts only after connecting, so the first progress and state changes reach the client.
  item->accept();
}

QString QtBrowser::AskDownloadPath(const QString& proposed) {
  QFileDialog dialog(view_ ? view_->window() : nullptr);
  dialog.setObjectName(QStringLiteral("engine-download-dialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // With no slash, slash is -1, so mid(0) selects the whole string as the file name and the
  // directory stays the dialog's default.
  const int slash = proposed.lastIndexOf('/');
  if (slash > 0) dialog.setDirectory(proposed.left(slash));
  dialog.selectFile(proposed.mid(slash + 1));
  // A cancelled dialog, or one with no selection (value(0) of an empty list), returns an empty
  // string. The caller cancels the download on an empty path.
  if (dialog.exec() != QDialog::Accepted) return QString();
  return dialog.selectedFiles().value(0);
}

}  // namespace cefstandin
