// Windowless input: the client's mouse, key and focus events synthesised as Qt events on the hidden
// view's input widget, the pop-up list's share of them, and the page's cursor.
#include "qtbrowser_internal.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QQuickItem>
#include <QQuickWidget>

#include <cmath>

namespace cefstandin {

void QtBrowser::NotifyMoveOrResizeStarted() {
  // An open list would stay where the window was: it is ended as its page ends it on Escape.
  if (!popup_ || closed_) return;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, 1, 0x1B, 0, QString(QChar(0x1B)));
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, 1, 0x1B, 0, QString(QChar(0x1B)));
  QPointer<QWidget> list = popup_;
  QCoreApplication::sendEvent(list, &press);
  if (list) QCoreApplication::sendEvent(list, &release);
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

}  // namespace cefstandin
