/*
 * Connects an off-screen browser to a Qt widget. OsrWindowWin makes an OsrWindowWidget (or borrows
 * the host's parent in "Custom"), owns an OffscreenRenderer picked by render mode, and passes each
 * engine paint through BeginFrame, UploadFrame, DrawFrame and EndFrame. Input flows the other way:
 * widget events and host XCefEvents become window-message triples, then engine mouse, key and
 * focus events, with click counting kept in the window's own fields. The widget's raw back pointer
 * is cleared when the window goes, and every forwarding path checks it and the handler's closing
 * state first.
 */
#include "browser/osr_window_win.h"

#include "browser/client_handler.h"
#include "browser/util_win.h"
#include "platform/inputmessage.h"
#include "browsermessage.h"
#include "cef/logging.h"
#include "platform/postedmessage.h"
#include "switchkeys.h"
#include "xcefevent.h"
#include "xcefsetting.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>
#include <QPainter>
#include <QResizeEvent>

#include <atomic>
#include <cstdlib>

namespace client {

namespace {

// Atomic, so windows created concurrently never get the same number.
std::atomic<int> nextOsrClassNumber{1};

// The view's "render-mode", else the process's, else "GDI".
std::string renderModeOf(ClientHandler* delegate) {
  // The view's switch wins over the process's: a view "OpenGL" with a process "GDI+" gives
  // "OpenGL".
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
  // The paint event stands in for the background, so Qt does not clear it first. Strong focus and
  // input-method events bring keys and composition, and mouse tracking brings moves without a
  // pressed button.
  OsrWindowWidget(OsrWindowWin* owner, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), owner_(owner) {
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_InputMethodEnabled, true);
  }
  void forget() { owner_ = nullptr; }

 protected:
  bool event(QEvent* event) override {
    // Posted messages other than WM_BROWSER_WINDOW_CREATED are consumed here too and go no
    // further.
    if (event->type() == platform::PostedMessageEvent::eventType()) {
      auto* message = static_cast<platform::PostedMessageEvent*>(event);
      if (message->message() == WM_BROWSER_WINDOW_CREATED && live()) owner_->OnWindowCreated();
      return true;
    }
    return QWidget::event(event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The temporary bound to a const reference lives as long as the reference, so the null-owner
    // case leaves no dangling image.
    const QImage& image = owner_ ? owner_->renderer().image() : QImage();
    // In the OpenGL modes image() stays null, so nothing is drawn here, and the GL surface on top
    // shows the frame.
    if (owner_ && (owner_->renderer().DrawsWithGdi() || owner_->renderer().DrawsWithGl()) && !image.isNull()) {
      // Drawn as the engine painted it: one buffer pixel to one window pixel, from the top-left corner.
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.drawImage(0, 0, image);
    }
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // The engine then asks again for the view's size and repaints at it.
    if (live() && owner_->browser()) owner_->browser()->GetHost()->WasResized();
  }
  void moveEvent(QMoveEvent* event) override {
    QWidget::moveEvent(event);
    if (live() && owner_->browser()) owner_->browser()->GetHost()->NotifyMoveOrResizeStarted();
  }
  // A pop-up of the program (the engine's own list of a <select>, which it keeps off the screen) takes
  // Qt's focus while it is open and gives it back when it closes: the page keeps its focus meanwhile, as
  // a window keeps it under a menu. Told it had lost it, the page would close the list at once.
  void focusInEvent(QFocusEvent* event) override {
    QWidget::focusInEvent(event);
    // Popup focus changes are ignored, as the comment above explains; every other gain or loss
    // reaches the engine.
    if (live() && event->reason() != Qt::PopupFocusReason) owner_->ForwardFocus(true);
  }
  void focusOutEvent(QFocusEvent* event) override {
    QWidget::focusOutEvent(event);
    if (live() && event->reason() != Qt::PopupFocusReason) owner_->ForwardFocus(false);
  }
  // The window's input as the window messages the engine input is made from.
  void mousePressEvent(QMouseEvent* event) override { forwardMouse(platform::messagesOf(*event)); }
  void mouseReleaseEvent(QMouseEvent* event) override { forwardMouse(platform::messagesOf(*event)); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { forwardMouse(platform::messagesOf(*event)); }
  void mouseMoveEvent(QMouseEvent* event) override { forwardMouse(platform::messagesOf(*event)); }
  void wheelEvent(QWheelEvent* event) override { forwardMouse(platform::messagesOf(*event)); }
  void leaveEvent(QEvent*) override {
    // The leave carries no position; ForwardMouseMessage reads the cursor itself.
    if (live()) owner_->ForwardMouseMessage(platform::WM_MOUSELEAVE, 0, 0);
  }
  void keyPressEvent(QKeyEvent* event) override { forwardKeys(platform::messagesOf(*event)); }
  void keyReleaseEvent(QKeyEvent* event) override { forwardKeys(platform::messagesOf(*event)); }
  void inputMethodEvent(QInputMethodEvent* event) override { forwardKeys(platform::messagesOf(*event)); }
  bool focusNextPrevChild(bool) override { return false; }  // Tab belongs to the page

 private:
  // A closing handler stops all forwarding, so no input reaches a browser being torn down.
  bool live() const { return owner_ && !owner_->delegate_->IsClosing(); }
  void forwardMouse(const std::vector<platform::NativeMessage>& messages) {
    if (!live()) return;
    for (const auto& message : messages) {
      // The parameters are narrowed to the forwarders' types, the same ones the host's XCefEvents
      // use.
      owner_->ForwardMouseMessage(message.message, static_cast<unsigned>(message.wParam), static_cast<long>(message.lParam));
    }
  }
  void forwardKeys(const std::vector<platform::NativeMessage>& messages) {
    if (!live()) return;
    for (const auto& message : messages) {
      owner_->ForwardKeyMessage(message.message, static_cast<unsigned>(message.wParam), static_cast<long>(message.lParam));
    }
  }
  OsrWindowWin* owner_;
};

OsrWindowWin::OsrWindowWin(ClientHandler* delegate) : BrowserWindow(delegate) {
  // The render mode is read once here and stays fixed for the renderer's lifetime.
  renderer_.reset(new OffscreenRenderer(renderModeOf(delegate), transparent_, scale_, backgroundColor_));
  // The renderer goes with this window, so it never asks after the window has gone.
  renderer_->SetWholeFrameRequest([this] {
    // Invalidate makes the engine paint the whole view again, which refills a surface whose
    // context has just appeared.
    if (browser_) browser_->GetHost()->Invalidate(CefRenderHandler::PET_VIEW);
  });
}

OsrWindowWin::~OsrWindowWin() {
  // In "Custom" the handle is the host's own window, which stays the host's.
  if (IsCustom()) window_ = nullptr;
  // forget stops a widget that outlives this object from calling back into it.
  if (auto* widget = dynamic_cast<OsrWindowWidget*>(window_.data())) widget->forget();
}

QString OsrWindowWin::RegisterWindowClass() {
  // Gives CefOsrWindow1, CefOsrWindow2, and so on, in creation order across the process.
  return QStringLiteral("CefOsrWindow%1").arg(nextOsrClassNumber.fetch_add(1));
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
  // Pop-ups and parentless windows become frameless top-level windows at the view state's
  // rectangle; any other window is a child that covers its parent.
  const bool child = parent && !popup_;
  auto* window = new OsrWindowWidget(this, child ? parent : nullptr,
                                     child ? Qt::Widget : Qt::Window | Qt::FramelessWindowHint);
  window->setObjectName(RegisterWindowClass());
  if (child) {
    window->setGeometry(parent->rect());
  } else {
    window->setGeometry(state.rect.left, state.rect.top, state.rect.width(), state.rect.height());
  }
  // A child widget gets a translucent background, a top-level window a window opacity. The cast
  // truncates: 0.5 becomes 0 and counts as not 1, while 1.0 counts as opaque.
  if (!window->isWindow() && (transparent_ || static_cast<int>(opacity_) != 1)) {
    window->setAttribute(Qt::WA_TranslucentBackground, transparent_);
  } else if (window->isWindow() && static_cast<int>(opacity_) != 1) {
    window->setWindowOpacity(opacity_);
  }
  window_ = window;
  CHECK(window_);
  renderer_->SetTargetWindow(window);
  // When Qt destroys the widget, by deleteLater or with its parent, the renderer drops its image
  // and GL state before OnWindowDestroyed runs.
  QObject::connect(window, &QObject::destroyed, [this] { OnNativeWindowGone(); });
  self_ = this;
  if (state.visible) window->show();
  // It is posted rather than called, so OnWindowCreated runs from the event loop after creation
  // has returned, and only while the widget is live.
  platform::postMessage(platform::messageWindowOf(window), WM_BROWSER_WINDOW_CREATED, 0, 0);
}

void OsrWindowWin::OnNativeWindowGone() {
  renderer_->ReleaseWindowResources();
  OnWindowDestroyed();
}

bool OsrWindowWin::CreateBrowser(QWidget* parent, const CefBrowserSettings& settings) {
  CreateNativeWindow(parent);
  CefWindowInfo info;
  // In "Custom" this is the host's parent widget; otherwise it is the widget just made.
  info.parent_window = window_.data();
  info.windowless_rendering_enabled = 1;
  return CefBrowserHost::CreateBrowser(info, delegate_.get(), delegate_->GetStartupUrl(), settings);
}

void OsrWindowWin::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  // In "Custom" only the browser is kept, and the base's handling of a new browser is skipped.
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
  // Showing again is allowed when the widget is visible but the engine was last told it was
  // hidden.
  if (!browser_ || !window_ || (window_->isVisible() && !engineHidden_)) return;
  window_->show();
  engineHidden_ = false;
  browser_->GetHost()->WasHidden(false);
  browser_->GetHost()->SendFocusEvent(true);
}

void OsrWindowWin::Hide() {
  if (!browser_ || !window_) return;
  // Set before the widget hides, so a later Show gets past its early return.
  engineHidden_ = true;
  window_->hide();
  window_->unsetCursor();
  // The reverse of Show's order: focus is lost before the engine is told it is hidden.
  browser_->GetHost()->SendFocusEvent(false);
  browser_->GetHost()->WasHidden(true);
}

void OsrWindowWin::SetPosition(int x, int y) {
  // In "Custom" the host's window is placed by the host, so moves and resizes are ignored.
  if (!IsCustom()) BrowserWindow::SetPosition(x, y);
}

void OsrWindowWin::SetSize(int width, int height) {
  if (!IsCustom()) BrowserWindow::SetSize(width, height);
}

void OsrWindowWin::SetDeviceScaleFactor(float factor) {
  // An unchanged factor sends nothing to the engine.
  if (factor == scale_) return;
  scale_ = factor;
  renderer_->SetDeviceScaleFactor(factor);
  if (browser_) {
    // Screen info comes first, so the resize that follows uses the new scale.
    browser_->GetHost()->NotifyScreenInfoChanged();
    browser_->GetHost()->WasResized();
  }
}

void OsrWindowWin::OnWindowEvent(const XCefEvent& event) {
  const std::string name = event.GetEventName();
  if (name == "PaintEvent") {
    // "Custom" has no widget of its own to repaint, but the engine is still asked for the whole
    // view.
    if (window_ && !IsCustom()) window_->update();
    if (browser_) browser_->GetHost()->Invalidate(CefRenderHandler::PET_VIEW);
    return;
  }
  if (name == "MouseEvent" || name == "KeyEvent") {
    // The three numbers as their properties hold them, whatever type the host gave them.
    const unsigned message = static_cast<unsigned>(event.Property("message").intValue);
    // Each number is read through the member matching its parameter's type.
    const unsigned wParam = event.Property("wParam").uintValue;
    const long lParam = event.Property("lParam").longValue;
    if (name == "MouseEvent") {
      ForwardMouseMessage(message, wParam, lParam);
    } else {
      ForwardKeyMessage(message, wParam, lParam);
    }
    return;
  }
  // The events below need a browser; the input above relies on the forwarders' own checks.
  if (!browser_) return;
  CefRefPtr<CefBrowserHost> host = browser_->GetHost();
  if (name == "MoveEvent") {
    host->NotifyMoveOrResizeStarted();
  } else if (name == "ResizeEvent") {
    host->WasResized();
  } else if (name == "FocusEvent") {
    const XCefViewDataDefine::ArgsFromJs focus = event.Property("bFocus");
    // A missing or non-boolean bFocus counts as gaining focus.
    host->SendFocusEvent(focus.type == XCefViewDataDefine::ARGS_TYPE_BOOL ? focus.boolValue : true);
  } else if (name == "CaptureLostEvent") {
    host->SendCaptureLostEvent();
  } else if (name == "ClearCursorEvent") {
    if (window_) window_->unsetCursor();
  }
}

namespace {

// The message clock: milliseconds of a monotonic clock, as message times are.
double messageTime() {
  // The clock starts on the first call, so times count from then; only differences between them
  // are used.
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return static_cast<double>(clock.elapsed());
}

// Half the size of the rectangle within which a second press still counts as a double click.
constexpr int kDoubleClickHalfWidth = 4 / 2;
// 4/2 = 2: a press within 2 logical pixels either way of the first one still counts as the same
// spot.
constexpr int kDoubleClickHalfHeight = 4 / 2;

}  // namespace

void OsrWindowWin::ForwardMouseMessage(unsigned message, unsigned wParam, long lParam) {
  using namespace platform;
  const std::intptr_t param = static_cast<std::intptr_t>(lParam);
  int x = mouseLParamX(param);
  int y = mouseLParamY(param);
  CefRefPtr<CefBrowserHost> host = browser_ ? browser_->GetHost() : nullptr;
  const double now = messageTime();
  // Click distances are measured in logical pixels, the same units as the stored click.
  const int logicalX = ScaleToLogical(x, scale_);
  const int logicalY = ScaleToLogical(y, scale_);
  bool cancelPrevious = false;
  // Downs, moves and leaves check whether the last click is too far away or too old to extend.
  // With a 500 ms interval, a press 600 ms later starts a new count.
  if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
      message == WM_MOUSEMOVE || message == WM_MOUSELEAVE) {
    cancelPrevious = std::abs(lastClickX_ - logicalX) > kDoubleClickHalfWidth ||
                     std::abs(lastClickY_ - logicalY) > kDoubleClickHalfHeight ||
                     now - lastClickTime_ > QGuiApplication::styleHints()->mouseDoubleClickInterval();
    // Only moves and leaves reset the stored click here; a cancelling press resets it itself
    // below.
    if (cancelPrevious && (message == WM_MOUSEMOVE || message == WM_MOUSELEAVE)) {
      clickCount_ = 0;
      lastClickX_ = 0;
      lastClickY_ = 0;
      lastClickTime_ = 0;
    }
  }
  CefMouseEvent event;
  event.x = logicalX;
  event.y = logicalY;
  event.modifiers = static_cast<uint32_t>(MouseModifierFlags(wParam));
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      // A press takes keyboard focus like a native window, except in "Custom", where the host's
      // window keeps its own.
      captured_ = true;
      if (window_ && !IsCustom()) window_->setFocus(Qt::MouseFocusReason);
      const int button = message == WM_LBUTTONDOWN ? MBT_LEFT : message == WM_RBUTTONDOWN ? MBT_RIGHT : MBT_MIDDLE;
      // Example: left presses at (100,100) and then (101,102) within the interval give a count of
      // 2. lastClickX_ and lastClickY_ stay at the first press, so the distance is always measured
      // from there, and a press of another button restarts the count at 1.
      if (!cancelPrevious && button == lastClickButton_) {
        ++clickCount_;
      } else {
        clickCount_ = 1;
        lastClickX_ = logicalX;
        lastClickY_ = logicalY;
      }
      lastClickTime_ = now;
      lastClickButton_ = button;
      if (host) host->SendMouseClickEvent(event, static_cast<CefMouseButtonType>(button), false, clickCount_);
      break;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      captured_ = false;
      const CefMouseButtonType button = message == WM_LBUTTONUP   ? MBT_LEFT
                                        : message == WM_RBUTTONUP ? MBT_RIGHT
                                                                  : MBT_MIDDLE;
      // The release reports the count of the press it ends, so a double click's release carries 2.
      if (host) host->SendMouseClickEvent(event, button, true, clickCount_);
      break;
    }
    case WM_MOUSEMOVE:
      mouseTracking_ = true;  // the leave is reported by the window's own leave event
      if (host) host->SendMouseMoveEvent(event, false);
      break;
    case WM_MOUSEWHEEL: {
      if (!host || !window_) break;
      // The wheel's point is on the screen: only the window under it scrolls.
      const QPoint client = window_->mapFromGlobal(QPoint(x, y));
      if (!window_->rect().contains(client)) break;
      event.x = ScaleToLogical(client.x(), scale_);
      event.y = ScaleToLogical(client.y(), scale_);
      // The high word of wParam is the signed wheel delta: e.g. 0xFF88 in that word gives -120.
      const int delta = static_cast<int16_t>(static_cast<uint16_t>((wParam >> 16) & 0xFFFF));
      // With Shift held, the vertical wheel scrolls horizontally.
      if (KeyIsDown(VK_SHIFT)) {
        host->SendMouseWheelEvent(event, delta, 0);
      } else {
        host->SendMouseWheelEvent(event, 0, delta);
      }
      break;
    }
    case WM_MOUSELEAVE:
      mouseTracking_ = false;
      if (host && window_) {
        // The leave's position is taken from the current cursor, mapped into the window.
        const QPoint client = window_->mapFromGlobal(QCursor::pos());
        event.x = ScaleToLogical(client.x(), scale_);
        event.y = ScaleToLogical(client.y(), scale_);
        host->SendMouseMoveEvent(event, true);
      }
      if (window_) window_->unsetCursor();
      break;
    default:
      break;
  }
}

void OsrWindowWin::ForwardKeyMessage(unsigned message, unsigned wParam, long lParam) {
  using namespace platform;
  CefKeyEvent event;
  // As in window messages, wParam is the virtual key code (the character for WM_CHAR) and lParam
  // the native key data.
  event.windows_key_code = static_cast<int>(wParam);
  event.native_key_code = static_cast<int>(lParam);
  event.is_system_key = message == WM_SYSCHAR || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
  if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
    event.type = KEYEVENT_RAWKEYDOWN;
  } else if (message == WM_KEYUP || message == WM_SYSKEYUP) {
    event.type = KEYEVENT_KEYUP;
  } else {
    // Anything else, such as WM_CHAR, WM_SYSCHAR or an unknown message, becomes a character event.
    event.type = KEYEVENT_CHAR;
  }
  event.modifiers = static_cast<uint32_t>(KeyModifierFlags(wParam, lParam));
  if (browser_) browser_->GetHost()->SendKeyEvent(event);
}

void OsrWindowWin::ForwardFocus(bool focus) {
  if (browser_) browser_->GetHost()->SendFocusEvent(focus);
}

void OsrWindowWin::ForwardCaptureLost() {
  if (browser_) browser_->GetHost()->SendCaptureLostEvent();
}

void OsrWindowWin::PaintFrame(CefRefPtr<CefBrowser>, CefRenderHandler::PaintElementType type,
                              const CefRenderHandler::RectList& dirtyRects, const void* buffer, int width,
                              int height) {
  // Frames that arrive after closing has begun are dropped before the renderer sees them.
  if (!delegate_ || delegate_->IsClosing()) return;
  // The renderer needs this order, since the OpenGL context is current only between BeginFrame and
  // EndFrame.
  renderer_->BeginFrame();
  renderer_->UploadFrame(type, dirtyRects, buffer, width, height);
  renderer_->DrawFrame();
  renderer_->EndFrame(dirtyRects, buffer, width, height);
}

}  // namespace client
