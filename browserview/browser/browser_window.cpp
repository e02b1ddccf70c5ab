/*
 * Ties one native Qt widget to one engine browser. The constructor copies a handler's view options
 * and registers the window with the process context. The engine's created and closing callbacks
 * attach and drop the browser. Show, hide, move, resize and focus calls reach the widget and the
 * browser host only while each still exists. OnWindowDestroyed clears the widget and drops self_,
 * the reference that kept this object alive alongside its widget.
 */
#include "browser/browser_window.h"

#include "browser/client_handler.h"
#include "browser/main_context.h"
#include "xcefevent.h"

#include <atomic>
#include <cmath>

namespace client {

namespace {

// Shared by every window in the process: fetch_add hands out 1, 2, 3 and so on, with no two
// windows equal, even across threads.
std::atomic<uint64_t> nextWindowId{1};

}  // namespace

// Floors rather than rounds: 101 at scale 1.5 is 151.5, which becomes 151.
int ScaleToDevice(int value, float scale) { return static_cast<int>(std::floor(value * scale)); }

BrowserWindow::BrowserWindow() : id_(nextWindowId.fetch_add(1)) {}

BrowserWindow::BrowserWindow(ClientHandler* delegate) : delegate_(delegate), id_(nextWindowId.fetch_add(1)) {
  popup_ = delegate->popup();
  modal_ = delegate->modal();
  transparent_ = delegate->backgroundTransparent();
  opacity_ = delegate->opacity();
  backgroundColor_ = delegate->backgroundColor();
  scale_ = delegate->GetDeviceScaleFactor();
  // Only a window made for a handler, and only when a process context exists, is registered;
  // registered_ lets the destructor remove exactly what was added.
  if (BrowserProcessContext* context = BrowserProcessContext::Current()) {
    context->AddBrowserWindow(this);
    registered_ = true;
  }
}

BrowserWindow::~BrowserWindow() {
  if (registered_) {
    if (BrowserProcessContext* context = BrowserProcessContext::Current()) context->RemoveBrowserWindow(this);
  }
  // QPointer reads null once the widget has been deleted elsewhere, so the widget is deleted here
  // only while it still exists.
  if (window_) delete window_.data();
}

void BrowserWindow::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  browser_ = browser;
  auto* engineWindow = static_cast<QWidget*>(browser->GetHost()->GetWindowHandle());
  if (engineWindow && window_) engineWindow->setGeometry(0, 0, window_->width(), window_->height());
}

void BrowserWindow::OnBeforeClose(CefRefPtr<CefBrowser>) { browser_ = nullptr; }

void BrowserWindow::Show() {
  if (window_ && !window_->isVisible()) {
    window_->show();
    // The engine hears of visibility only on a real hidden-to-shown change, not on every Show
    // call.
    if (browser_) browser_->GetHost()->WasHidden(false);
  }
  SetFocus(true);
}

void BrowserWindow::Hide() {
  if (window_) {
    window_->hide();
    if (browser_) browser_->GetHost()->WasHidden(true);
  }
  SetFocus(false);
}

void BrowserWindow::SetPosition(int x, int y) {
  if (window_) window_->move(ScaleToDevice(x, scale_), ScaleToDevice(y, scale_));
}

void BrowserWindow::SetSize(int width, int height) {
  if (window_) window_->resize(ScaleToDevice(width, scale_), ScaleToDevice(height, scale_));
}

void BrowserWindow::SetEnabled(bool enabled) {
  if (window_) window_->setEnabled(enabled);
}

void BrowserWindow::SetFocus(bool focus) {
  if (browser_) browser_->GetHost()->SetFocus(focus);
}

void BrowserWindow::OnWindowEvent(const XCefEvent& event) {
  const std::string name = event.GetEventName();
  if (name == "UpdateEvent") {
    if (window_) window_->repaint();
  } else if (name == "MoveEvent") {
    if (browser_) browser_->GetHost()->NotifyMoveOrResizeStarted();
  } else if (name == "ExitMoveEvent") {
    if (window_) {
      const QSize size = window_->size();
      // Growing by one pixel and going straight back sends two resize events when a move ends,
      // though the final size is unchanged.
      window_->setGeometry(0, 0, size.width() + 1, size.height());
      window_->setGeometry(0, 0, size.width(), size.height());
    }
  }
}

void BrowserWindow::OnWindowCreated() {
  if (delegate_) delegate_->OnBrowserWindowCreated();
}

void BrowserWindow::OnWindowDestroyed() {
  window_ = nullptr;
  // The local copy holds the handler through its own callback, which detaches the view context and
  // may release other references to it.
  CefRefPtr<ClientHandler> delegate = delegate_;
  if (delegate) delegate->OnBrowserWindowDestroyed();
  // Nothing after this line may touch a member, since releasing self_ can destroy this object.
  self_ = nullptr;  // may be the last reference
}

}  // namespace client
