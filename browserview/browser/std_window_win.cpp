/*
 * Builds the native widget that hosts a windowed browser and keeps the engine's view sized to it.
 * CreateBrowser first makes a StdWindowWidget, then asks the engine for a browser inside it at the
 * widget's full size. The widget is a child filling the parent, or a frameless top-level window at
 * the view's rectangle when there is no parent or the window is a pop-up. A
 * WM_BROWSER_WINDOW_CREATED message is posted to the widget, and its arrival and every resize call
 * back into the owner unless the handler is closing. OnBeforeClose deletes a top-level widget
 * later, and the widget's destruction reaches OnWindowDestroyed.
 */
#include "browser/std_window_win.h"

#include "browser/client_handler.h"
#include "browsermessage.h"
#include "cef/logging.h"
#include "platform/postedmessage.h"

#include <QEvent>
#include <QResizeEvent>

#include <atomic>

namespace client {

namespace {

// Shared by all threads; fetch_add gives each call a distinct number, so the first name is
// "CefStdWindow1" and the next "CefStdWindow2".
std::atomic<int> nextStdClassNumber{1};

}  // namespace

// The native window's own events, as the window procedure of the browser window handles them.
class StdWindowWidget : public QWidget {
 public:
  StdWindowWidget(StdWindowWin* owner, QWidget* parent, Qt::WindowFlags flags)
      : QWidget(parent, flags), owner_(owner) {}
  // After this, event and resizeEvent only do the base handling and never call the owner.
  void forget() { owner_ = nullptr; }

 protected:
  bool event(QEvent* event) override {
    // Every posted message is consumed here, whatever its number; only WM_BROWSER_WINDOW_CREATED,
    // with an owner and a handler that is not closing, reaches OnWindowCreated.
    if (event->type() == platform::PostedMessageEvent::eventType()) {
      auto* message = static_cast<platform::PostedMessageEvent*>(event);
      if (message->message() == WM_BROWSER_WINDOW_CREATED && owner_ && !owner_->delegate_->IsClosing()) {
        owner_->OnWindowCreated();
      }
      return true;
    }
    return QWidget::event(event);
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // Forwards the new size so the engine's view keeps filling the widget.
    if (owner_ && !owner_->delegate_->IsClosing()) owner_->OnWindowResized(event->size());
  }

 private:
  StdWindowWin* owner_;
};

StdWindowWin::StdWindowWin(ClientHandler* delegate) : BrowserWindow(delegate) {}

QString StdWindowWin::RegisterWindowClass() {
  return QStringLiteral("CefStdWindow%1").arg(nextStdClassNumber.fetch_add(1));
}

void StdWindowWin::CreateNativeWindow(QWidget* parent) {
  const BrowserViewState& state = delegate_->viewContext()->State();
  // A pop-up is always top-level, even when a parent is given; no parent also gives a top-level
  // window.
  const bool child = parent && !popup_;
  auto* window = new StdWindowWidget(this, child ? parent : nullptr,
                                     child ? Qt::Widget : Qt::Window | Qt::FramelessWindowHint);
  window->setObjectName(RegisterWindowClass());
  // Gives the widget a native handle of its own, which CreateBrowser passes to the engine as
  // parent_window.
  window->setAttribute(Qt::WA_NativeWindow, true);
  if (child) {
    window->setGeometry(parent->rect());
  } else {
    // A top-level window takes the view's rectangle from BrowserViewState.
    window->setGeometry(state.rect.left, state.rect.top, state.rect.width(), state.rect.height());
  }
  // -1 means no color; otherwise the value's 32 bits are read as a QRgb and the background is
  // filled with it.
  if (backgroundColor_ != -1) {
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(QRgb(static_cast<uint32_t>(backgroundColor_))));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
  }
  // The opacity is truncated before the test, so 0.5 gives 0 and takes this branch, while 1.0
  // gives 1 and skips it.
  if (transparent_ || static_cast<int>(opacity_) != 1) {
    // Layered: a top-level window takes the opacity; transparency lets the page's clear pixels through.
    if (transparent_) window->setAttribute(Qt::WA_TranslucentBackground, true);
    // A child widget is not a window, so only top-level windows get the opacity.
    if (window->isWindow()) window->setWindowOpacity(opacity_);
  }
  window_ = window;
  CHECK(window_);
  // Destruction by deleteLater or together with the parent both reach OnWindowDestroyed.
  QObject::connect(window, &QObject::destroyed, [this] { OnWindowDestroyed(); });
  self_ = this;
  if (state.visible) window->show();
  // Posted rather than called, so OnWindowCreated runs later from the event loop, after
  // CreateBrowser has asked the engine for the browser.
  platform::postMessage(platform::messageWindowOf(window), WM_BROWSER_WINDOW_CREATED, 0, 0);
}

bool StdWindowWin::CreateBrowser(QWidget* parent, const CefBrowserSettings& settings) {
  CreateNativeWindow(parent);
  CefWindowInfo info;
  // The engine's view sits at the widget's origin with the widget's current size.
  info.parent_window = window_.data();
  info.x = 0;
  info.y = 0;
  info.width = window_->width();
  info.height = window_->height();
  return CefBrowserHost::CreateBrowser(info, delegate_.get(), delegate_->GetStartupUrl(), settings);
}

void StdWindowWin::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  BrowserWindow::OnBeforeClose(browser);
  // A window of its own has nobody else to end it; a child window goes with its parent.
  if (window_ && window_->isWindow()) window_->deleteLater();
}

void StdWindowWin::OnWindowResized(const QSize& size) {
  // No browser yet means there is no engine view to resize.
  if (!browser_) return;
  // A null engine handle skips the resize.
  if (auto* engineWindow = static_cast<QWidget*>(browser_->GetHost()->GetWindowHandle())) {
    engineWindow->setGeometry(0, 0, size.width(), size.height());
  }
}

}  // namespace client
