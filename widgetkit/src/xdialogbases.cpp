/*
 * Provides dialog bases for the widget kit. XModalShakeDialog filters native messages for the
 * whole application: it reports activation changes as ncActive and mouse-ups away from the visible
 * dialog as otherWidgetClicked, and it queues its own activation. XBaseStyleWidget is a frameless,
 * translucent base that turns left clicks, double clicks and hovering into signals, swallows
 * Escape and paints its stylesheet. XBaseDlg slides and fades in and out with animation groups
 * that are built once and then replayed.
 */
#include "widgetkit/xdialogbases.h"

#include "platform/nativemessage.h"
#include "widgetkit/xwindowshape.h"
#include "functioninuse.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QStyleOption>
#include <QTimer>

namespace {

constexpr int kSlideMilliseconds = 500;

}  // namespace

XModalShakeDialog::XModalShakeDialog(QWidget* parent) : QDialog(parent) {
  platform::installNativeMessageTranslator();
  QCoreApplication::instance()->installNativeEventFilter(this);
  // The zero-delay timer runs after the constructor and after a show made in the same pass of the
  // event loop, so a modal dialog that is shown but inactive is activated then.
  QTimer::singleShot(0, this, &XModalShakeDialog::activeWidgetSlot);
}

XModalShakeDialog::~XModalShakeDialog() {
  // At application shutdown, the instance may already be gone when the dialog is destroyed.
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool XModalShakeDialog::nativeEventFilter(const QByteArray& eventType, void* message, long* result) {
  Q_UNUSED(result);
  // Returning false every time lets each message go on to Qt unchanged.
  if (eventType != platform::nativeMessageEventType() || !message) return false;
  // Application-wide: the message may be for any window of the process.
  const auto* msg = static_cast<const platform::NativeMessage*>(message);
  switch (msg->message) {
    case platform::WM_NCACTIVATE: {
      const bool active = msg->wParam != 0;
      qDebug() << "active:" << active;
      emit ncActive(active);
      break;
    }
    case platform::WM_LBUTTONUP:
    case platform::WM_RBUTTONUP: {
      // Mouse-ups over this dialog, or while it is hidden, are not reported.
      if (underMouse() || !isVisible()) break;
      QWidget* parent = parentWidget();
      if (!parent) break;
      QWidget* focus = parent->focusWidget();
      // A click is reported only when the parent's focus widget exists and is not a QLineEdit.
      if (focus && !qobject_cast<QLineEdit*>(focus)) emit otherWidgetClicked();
      break;
    }
    default:
      break;
  }
  return false;
}

void XModalShakeDialog::activeWidgetSlot() {
  if (isModal() && isVisible() && !isActiveWindow()) activateWindow();
}

XBaseStyleWidget::XBaseStyleWidget(QWidget* parent) : XModalShakeDialog(parent) {
  setWindowFlags(Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  // As a window (toasts, tips, boxes, the programs' overlays) it shows only what it draws.
  XDrawnShape::follow(this);
}

void XBaseStyleWidget::mousePressEvent(QMouseEvent* event) {
  // Buttons other than the left are ignored, so the press goes on to the parent.
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
}

void XBaseStyleWidget::mouseReleaseEvent(QMouseEvent* event) {
  // A click counts only for a left release inside the widget's rect, and it is signalled only
  // while enabled.
  if (event->button() == Qt::LeftButton && rect().contains(event->pos())) {
    if (isEnabled()) emit mouseClickSignal();
    event->accept();
    return;
  }
  event->ignore();
}

void XBaseStyleWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  Q_UNUSED(event);
  // Unlike the single click, this is signalled even while disabled.
  emit mouseDoubleClickSignal();
}

void XBaseStyleWidget::keyPressEvent(QKeyEvent* event) {
  // Escape must not close the library's widgets.
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

void XBaseStyleWidget::enterEvent(QEvent* event) {
  Q_UNUSED(event);
  emit enterSignal();
  // The flag is set after the signal, so slots still see the old hovering state.
  m_hovering = true;
}

void XBaseStyleWidget::leaveEvent(QEvent* event) {
  Q_UNUSED(event);
  emit leaveSignal();
  m_hovering = false;
}

void XBaseStyleWidget::paintEvent(QPaintEvent* event) {
  Q_UNUSED(event);
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  // Drawing PE_Widget lets stylesheet backgrounds and border images show on this QDialog subclass.
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

XBaseDlg::XBaseDlg(QWidget* parent) : XBaseStyleWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
}

// The group is built on the first call with the positions of that moment; later calls replay those
// same positions.
void XBaseDlg::animationShow() {
  show();
  if (!m_showAnimation) {
    // Slides in from the parent's position; without a parent it slides from the screen origin.
    const QPoint origin = parentWidget() ? parentWidget()->pos() : QPoint(0, 0);
    // For example, a parent at (200,100) and a pos of (10,20) give a start of (210,120); for
    // "left" the slide ends at (210+width,120).
    const QPoint start = origin + pos();

    auto* fade = new QPropertyAnimation(this, "windowOpacity");
    fade->setDuration(kSlideMilliseconds);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);

    auto* slide = new QPropertyAnimation(this, "pos");
    slide->setDuration(kSlideMilliseconds);
    slide->setStartValue(start);
    if (m_dlgPos.isEmpty() || m_dlgPos == QLatin1String("left"))
      slide->setEndValue(start + QPoint(width(), 0));
    else if (m_dlgPos == QLatin1String("right"))
      slide->setEndValue(start - QPoint(width(), 0));

    m_showAnimation = new QParallelAnimationGroup(this);
    m_showAnimation->addAnimation(fade);
    m_showAnimation->addAnimation(slide);
  }
  if (m_showAnimation->state() != QAbstractAnimation::Running) m_showAnimation->start();
}

void XBaseDlg::closeDlg() {
  if (!m_closeAnimation) {
    auto* fade = new QPropertyAnimation(this, "windowOpacity");
    fade->setDuration(kSlideMilliseconds);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);

    auto* slide = new QPropertyAnimation(this, "pos");
    slide->setDuration(kSlideMilliseconds);
    slide->setStartValue(pos());
    if (m_dlgPos.isEmpty() || m_dlgPos == QLatin1String("left"))
      slide->setEndValue(pos() - QPoint(width(), 0));
    else if (m_dlgPos == QLatin1String("right"))
      slide->setEndValue(pos() + QPoint(width(), 0));

    m_closeAnimation = new QParallelAnimationGroup(this);
    m_closeAnimation->addAnimation(fade);
    m_closeAnimation->addAnimation(slide);
    // The dialog is closed only when the fade and slide have both finished.
    connect(m_closeAnimation, &QParallelAnimationGroup::finished, this, &QWidget::close);
  }
  if (m_closeAnimation->state() != QAbstractAnimation::Running) m_closeAnimation->start();
  // dlgDestroy goes out when the closing starts, not when the dialog is closed.
  emit dlgDestroy(m_functionName);
}

void XBaseDlg::startMutexEffect() {
  showFunctionInUseWarning(parentWidget(), m_titleName);
}
