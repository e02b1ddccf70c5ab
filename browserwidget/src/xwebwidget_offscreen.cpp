// Off-screen rendering of XWebWidget: the frames the browser paints for the widget and the input the
// widget's window hands the browser.
#include "browsermessage.h"
#include "browserview.h"
#include "platform/inputmessage.h"
#include "platform/nativemessage.h"
#include "xcefevent.h"
#include "xwebwidget.h"
#include "xwebwidget_p.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include <vector>

namespace {

// Window messages of the input handler's table.
constexpr unsigned int kSize = 5;
constexpr unsigned int kSetFocus = 7;
constexpr unsigned int kKillFocus = 8;
constexpr unsigned int kPaint = 15;
constexpr unsigned int kCancelMode = 31;
constexpr unsigned int kCaptureChanged = 533;
constexpr unsigned int kMouseLeave = 675;

// Key messages of the input handler's table. They are the only forwarded kind for which
// handleInputMessage reports the message as handled, so the window does not also process the key.
bool isKeyMessage(unsigned int message) {
  return message == 256 || message == 257 || message == 258 || message == 260 || message == 261 || message == 262;
}

// Mouse messages are forwarded as MouseEvent. kMouseLeave is part of the list so that the bare
// leave message built for QEvent::Leave in handleQtInput also reaches the page.
bool isMouseMessage(unsigned int message) {
  switch (message) {
    case 512: case 513: case 514: case 516: case 517: case 519: case 520: case 522: case kMouseLeave:
      return true;
    default:
      return false;
  }
}

// The range check is inclusive, so every value from 641 through 646 counts, besides the single
// values listed.
bool isInputMethodMessage(unsigned int message) {
  return message == 269 || message == 270 || message == 271 || (message >= 641 && message <= 646) || message == 648 ||
         message == 656 || message == 657;
}

// Packs one raw message into a named browser event as three properties. wParam is cast to unsigned
// int and lParam to long, so the event carries those widths rather than the pointer-sized
// originals.
XCefEvent inputEvent(const char* name, unsigned int message, std::uintptr_t wParam, std::intptr_t lParam) {
  XCefEvent event(name);
  event.setIntProperty("message", static_cast<int>(message));
  event.setUIntProperty("wParam", static_cast<unsigned int>(wParam));
  event.setLongProperty("lParam", static_cast<long>(lParam));
  return event;
}

// Whether the X11 translator (platform::installNativeMessageTranslator, which marks the application with
// this property) hands the window its button and focus messages itself.
bool nativeButtonsAndFocus() {
  // Without an application object there is no translator, so the answer is false. The xcb check
  // means that on any other platform Qt's own button and focus events are always converted by
  // handleQtInput.
  QCoreApplication* app = QCoreApplication::instance();
  return app && app->property("_lum_native_message_translator").toBool() &&
         QGuiApplication::platformName() == QLatin1String("xcb");
}

}  // namespace

// Only stores the pixmap and schedules a repaint. paintEvent draws it over the frame, and only in
// Custom off-screen mode.
void XWebWidget::setTopLayerPixmap(const QPixmap& picture) {
  d->topLayer = picture;
  update();
}

// Before the browser is created there is no view to tell, so the call does nothing.
void XWebWidget::clearCursor() {
  if (!d->created) return;
  d->view->SendWindowEvent(XCefEvent("ClearCursorEvent"));
}

// Only the exposed rectangle is drawn, taken from the same rectangle of the frame and of the top
// layer, so both are painted in widget coordinates. The layer is drawn second so that it stays on
// top. Outside Custom off-screen mode nothing is drawn here, and only the base class paints.
void XWebWidget::paintEvent(QPaintEvent* event) {
  if (d->offScreen && d->renderMode == QLatin1String("Custom")) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect area = event->rect();
    if (!d->frame.isNull()) painter.drawImage(area, d->frame, area);
    if (!d->topLayer.isNull()) painter.drawPixmap(area, d->topLayer, area);
  }
  QWidget::paintEvent(event);
}

void XWebWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  update();
  // The browser counts clicks itself: a double click reaches it as one more press.
  const unsigned int message = event->button() == Qt::LeftButton    ? 513u
                               : event->button() == Qt::RightButton ? 516u
                                                                    : 519u;
  // The send depends on d->view alone, not on d->created. The position is packed with
  // makeMouseLParam and wParam is 0. Example: a right double click at (100, 50) sends 516 with
  // those coordinates packed into lParam; any button other than left or right sends 519.
  if (d->view) d->view->SendWindowEvent(inputEvent("MouseEvent", message, 0, platform::makeMouseLParam(event->x(), event->y())));
  QWidget::mouseDoubleClickEvent(event);
}

// The QImage wraps the sender's pixels without copying them, so copy() is needed before the frame
// is deleted. In CustomOpenGL the copy only goes out through sigPaint and nothing is kept.
// Otherwise it replaces frame, and in Custom the union of the dirty rectangles is repainted.
// Example: dirty rects (left 0, top 0, right 10, bottom 10) and (20, 20, 30, 30) unite to QRect(0,
// 0, 30, 30). With no dirty rectangles the null QRect repaints nothing.
void XWebWidgetPrivate::handlePaintFrame(BrowserPaintFrame* frame) {
  if (!frame) return;
  const QImage image(frame->pixels, frame->width, frame->height, QImage::Format_ARGB32);
  if (!image.isNull()) {
    if (renderMode == QLatin1String("CustomOpenGL")) {
      emit owner->sigPaint(image.copy());
    } else {
      QRect dirty;
      for (const DirtyRect& rect : frame->dirtyRects) {
        dirty = dirty.united(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
      }
      this->frame = image.copy();
      if (renderMode == QLatin1String("Custom")) owner->update(dirty);
    }
  }
  delete frame;  // the pixels stay the sender's
}

// Forwards only while the browser exists, is off screen, in Custom mode and has a view; otherwise
// it returns false and the message takes its normal path. Among the messages sent to the browser,
// only key messages return true. Size, focus, paint, capture and mouse messages are sent but still
// reported as unhandled.
bool XWebWidgetPrivate::handleInputMessage(std::uintptr_t, unsigned int message, std::uintptr_t wParam,
                                           std::intptr_t lParam, long* result) {
  if (!created || !offScreen || renderMode != QLatin1String("Custom") || !view) return false;
  if (message == kSize) {
    view->SendWindowEvent(XCefEvent("ResizeEvent"));
  } else if (message == kSetFocus || message == kKillFocus) {
    XCefEvent event("FocusEvent");
    event.setBoolProperty("bFocus", message == kSetFocus);
    view->SendWindowEvent(event);
    // Giving the Qt widget focus when the window gains it keeps Qt's focus in step, so later Qt
    // key events arrive at this widget and are converted again.
    if (message == kSetFocus) owner->setFocus(Qt::OtherFocusReason);
  } else if (message == kPaint) {
    view->SendWindowEvent(XCefEvent("PaintEvent"));
  } else if (message == kCancelMode || message == kCaptureChanged) {
    view->SendWindowEvent(XCefEvent("CaptureLostEvent"));
  } else if (isKeyMessage(message)) {
    view->SendWindowEvent(inputEvent("KeyEvent", message, wParam, lParam));
    if (result) *result = 0;
    return true;
  } else if (isMouseMessage(message)) {
    view->SendWindowEvent(inputEvent("MouseEvent", message, wParam, lParam));
  } else if (isInputMethodMessage(message)) {
    // The system's default treatment: nothing of it reaches the page here.
    if (result) *result = 0;
    return true;
  }
  return false;
}

bool XWebWidgetPrivate::handleQtInput(QEvent* event) {
  // Qt's input as the messages the window would have had; the X11 translator, when it runs, gives the
  // buttons and focus itself. A double click comes as its own message, which the table leaves alone
  // (the double-click handler sends its press).
  std::vector<platform::NativeMessage> messages;
  switch (event->type()) {
    case QEvent::MouseMove:
      messages = platform::messagesOf(*static_cast<QMouseEvent*>(event));
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
      // Presses and releases are converted only when the X11 translator is not already delivering
      // them, so the browser gets each button once.
      if (!nativeButtonsAndFocus()) messages = platform::messagesOf(*static_cast<QMouseEvent*>(event));
      break;
    case QEvent::Wheel:
      messages = platform::messagesOf(*static_cast<QWheelEvent*>(event));
      break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      messages = platform::messagesOf(*static_cast<QKeyEvent*>(event));
      break;
    case QEvent::InputMethod:
      messages = platform::messagesOf(*static_cast<QInputMethodEvent*>(event));
      break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      if (!nativeButtonsAndFocus()) messages = platform::messagesOf(*static_cast<QFocusEvent*>(event));
      break;
    case QEvent::Leave:
      // Leave has no conversion helper, so a default NativeMessage with only its message set to
      // kMouseLeave is built; wParam and lParam keep their defaults.
      messages.push_back(platform::NativeMessage());
      messages.back().message = kMouseLeave;
      break;
    case QEvent::Resize: {
      const QSize size = static_cast<QResizeEvent*>(event)->size();
      messages.push_back(platform::NativeMessage());
      messages.back().message = kSize;
      // The new size is packed with the mouse-position helper, width in the place of x and height
      // in the place of y.
      messages.back().lParam = platform::makeMouseLParam(size.width(), size.height());
      break;
    }
    default:
      // Every other event type is left to Qt untouched.
      return false;
  }
  bool handled = false;
  for (platform::NativeMessage& message : messages) {
    // Each message gets the widget's native window id; internalWinId gives 0 when the widget has
    // no native window yet.
    message.hwnd = static_cast<std::uintptr_t>(owner->internalWinId());
    long result = 0;
    // handleInputMessage comes before the ||, so every message is forwarded even after an earlier
    // one was handled. The result is true if any message was handled.
    handled = handleInputMessage(message.hwnd, message.message, message.wParam, message.lParam, &result) || handled;
  }
  return handled;
}
