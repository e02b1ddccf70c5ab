#include "browser/osr_window_win.h"

#include "browser/client_handler.h"
#include "browsermessage.h"
#include "cef/logging.h"
#include "platform/postedmessage.h"
#include "switchkeys.h"
#include "xcefevent.h"
#include "xcefsetting.h"

#include <QEvent>
#include <QPainter>
#include <QResizeEvent>

#include <atomic>

namespace client {

namespace {

std::atomic<int> nextClassNumber{1};

// The view's "render-mode", else the process's, else "GDI".
std::string renderModeOf(ClientHandler* delegate) {
  const BrowserViewContext& view = *delegate->viewContext();
  if (view.HasSwitch(switches::kRenderMode)) return view.GetSwitchValue(switches::kRenderMode);
  if (XCefSetting::IniStance()->HasSwitch(switches::kRenderMode)) {
    return XCefSetting::IniStance()->GetSwitchValue(switches::kRenderMode);
  }
  return "GDI";
}

}  // namespace

// The own native window of an off-screen browser: shows the drawn frames and tells the engine of its
// size and focus.
class OsrWindowWidget : public QWidget {
 public:
  OsrWindowWidget(OsrWindowWin* owner, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), owner_(owner) {
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
  }
  void forget() { owner_ = nullptr; }

 protected:
  bool event(QEvent* event) override {
    if (event->type() == platform::PostedMessageEvent::eventType()) {
      auto* message = static_cast<platform::PostedMessageEvent*>(event);
      if (message->message() == WM_BROWSER_WINDOW_CREATED && live()) owner_->OnWindowCreated();
      return true;
    }
    return QWidget::event(event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QImage& image = owner_ ? owner_->renderer().image() : QImage();
    if (owner_ && (owner_->renderer().DrawsWithGdi() || owner_->renderer().DrawsWithGl()) && !image.isNull()) {
      // Drawn as the engine painted it: one buffer pixel to one window pixel, from the top-left corner.
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.drawImage(0, 0, image);
    }
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (live() && owner_->browser()) owner_->browser()->GetHost()->WasResized();
  }
  void moveEvent(QMoveEvent* event) override {
    QWidget::moveEvent(event);
    if (live() && owner_->browser()) owner_->browser()->GetHost()->NotifyMoveOrResizeStarted();
  }
  void focusInEvent(QFocusEvent* event) override {
    QWidget::focusInEvent(event);
    if (live() && owner_->browser()) owner_->browser()->GetHost()->SendFocusEvent(true);
  }
  void focusOutEvent(QFocusEvent* event) override {
    QWidget::focusOutEvent(event);
    if (live() && owner_->browser()) owner_->browser()->GetHost()->SendFocusEvent(false);
  }

 private:
  bool live() const { return owner_ && !owner_->delegate_->IsClosing(); }
  OsrWindowWin* owner_;
};

OsrWindowWin::OsrWindowWin(ClientHandler* delegate) : BrowserWindow(delegate) {
  renderer_.reset(new OffscreenRenderer(renderModeOf(delegate), transparent_, scale_, backgroundColor_));
}

OsrWindowWin::~OsrWindowWin() {
  // In "Custom" the handle is the host's own window, which stays the host's.
  if (IsCustom()) window_ = nullptr;
  if (auto* widget = dynamic_cast<OsrWindowWidget*>(window_.data())) widget->forget();
}

QString OsrWindowWin::RegisterWindowClass() {
  return QStringLiteral("CefOsrWindow%1").arg(nextClassNumber.fetch_add(1));
}

void OsrWindowWin::CreateNativeWindow(QWidget* parent) {
  if (IsCustom()) {
    // No window of its own: the parent is drawn for and takes the frames; nothing holds this window
    // but its handler.
    window_ = parent;
    renderer_->SetTargetWindow(parent);
    return;
  }
  const BrowserViewState& state = delegate_->viewContext()->State();
  const bool child = parent && !popup_;
  auto* window = new OsrWindowWidget(this, child ? parent : nullptr,
                                     child ? Qt::Widget : Qt::Window | Qt::FramelessWindowHint);
  window->setObjectName(RegisterWindowClass());
  if (child) {
    window->setGeometry(parent->rect());
  } else {
    window->setGeometry(state.rect.left, state.rect.top, state.rect.width(), state.rect.height());
  }
  if (!window->isWindow() && (transparent_ || static_cast<int>(opacity_) != 1)) {
    window->setAttribute(Qt::WA_TranslucentBackground, transparent_);
  } else if (window->isWindow() && static_cast<int>(opacity_) != 1) {
    window->setWindowOpacity(opacity_);
  }
  window_ = window;
  CHECK(window_);
  renderer_->SetTargetWindow(window);
  QObject::connect(window, &QObject::destroyed, [this] { OnNativeWindowGone(); });
  self_ = this;
  if (state.visible) window->show();
  platform::postMessage(platform::messageWindowOf(window), WM_BROWSER_WINDOW_CREATED, 0, 0);
}

void OsrWindowWin::OnNativeWindowGone() {
  renderer_->ReleaseWindowResources();
  OnWindowDestroyed();
}

void OsrWindowWin::CreateBrowser(QWidget* parent, const CefBrowserSettings& settings) {
  CreateNativeWindow(parent);
  CefWindowInfo info;
  info.parent_window = window_.data();
  info.windowless_rendering_enabled = 1;
  CefBrowserHost::CreateBrowser(info, delegate_.get(), delegate_->GetStartupUrl(), settings);
}

void OsrWindowWin::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  if (IsCustom()) {
    browser_ = browser;
    return;
  }
  BrowserWindow::OnAfterCreated(browser);
}

void OsrWindowWin::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  if (window_) window_->unsetCursor();
  BrowserWindow::OnBeforeClose(browser);
  // A window of its own has nobody else to end it; a child window goes with its parent.
  if (!IsCustom() && window_ && window_->isWindow()) window_->deleteLater();
}

void OsrWindowWin::Show() {
  if (!browser_ || !window_ || window_->isVisible()) return;
  window_->show();
  browser_->GetHost()->WasHidden(false);
  browser_->GetHost()->SendFocusEvent(true);
}

void OsrWindowWin::Hide() {
  if (!browser_ || !window_) return;
  window_->hide();
  window_->unsetCursor();
  browser_->GetHost()->SendFocusEvent(false);
  browser_->GetHost()->WasHidden(true);
}

void OsrWindowWin::SetPosition(int x, int y) {
  if (!IsCustom()) BrowserWindow::SetPosition(x, y);
}

void OsrWindowWin::SetSize(int width, int height) {
  if (!IsCustom()) BrowserWindow::SetSize(width, height);
}

void OsrWindowWin::SetDeviceScaleFactor(float factor) {
  if (factor == scale_) return;
  scale_ = factor;
  renderer_->SetDeviceScaleFactor(factor);
  if (browser_) {
    browser_->GetHost()->NotifyScreenInfoChanged();
    browser_->GetHost()->WasResized();
  }
}

void OsrWindowWin::OnWindowEvent(const XCefEvent& event) {
  const std::string name = event.GetEventName();
  if (name == "PaintEvent") {
    if (window_ && !IsCustom()) window_->update();
    if (browser_) browser_->GetHost()->Invalidate(CefRenderHandler::PET_VIEW);
    return;
  }
  if (!browser_) return;
  CefRefPtr<CefBrowserHost> host = browser_->GetHost();
  if (name == "MoveEvent") {
    host->NotifyMoveOrResizeStarted();
  } else if (name == "ResizeEvent") {
    host->WasResized();
  } else if (name == "FocusEvent") {
    const XCefViewDataDefine::ArgsFromJs focus = event.Property("bFocus");
    host->SendFocusEvent(focus.type == XCefViewDataDefine::ARGS_TYPE_BOOL ? focus.boolValue : true);
  } else if (name == "CaptureLostEvent") {
    host->SendCaptureLostEvent();
  } else if (name == "ClearCursorEvent") {
    if (window_) window_->unsetCursor();
  }
}

void OsrWindowWin::PaintFrame(CefRefPtr<CefBrowser>, CefRenderHandler::PaintElementType type,
                              const CefRenderHandler::RectList& dirtyRects, const void* buffer, int width,
                              int height) {
  if (!delegate_ || delegate_->IsClosing()) return;
  renderer_->BeginFrame();
  renderer_->UploadFrame(type, dirtyRects, buffer, width, height);
  renderer_->DrawFrame();
  renderer_->EndFrame(dirtyRects, buffer, width, height);
}

}  // namespace client
