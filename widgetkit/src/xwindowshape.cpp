#include "widgetkit/xwindowshape.h"

#include "platform/desktopcomposition.h"
#include "platform/managerframe.h"

#include <QBitmap>
#include <QEvent>
#include <QGraphicsEffect>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <QWindow>

namespace {

const char kDrawnShapeName[] = "drawnShape";
const char kFramedClickThroughName[] = "framedClickThrough";

bool needsShaping(const QWidget* window) {
  return window->isWindow() && window->testAttribute(Qt::WA_TranslucentBackground) &&
         !platform::translucentWindowsComposed(window->screen());
}

}  // namespace

// ---- shape of what a window draws ----

XDrawnShape::XDrawnShape(QWidget* window, QWidget* drawn) : QObject(window), m_window(window), m_drawn(drawn) {
  setObjectName(QLatin1String(kDrawnShapeName));
  window->installEventFilter(this);
}

XDrawnShape* XDrawnShape::follow(QWidget* window, QWidget* drawn) {
  if (!window) return nullptr;
  if (XDrawnShape* existing = of(window)) return existing;
  return new XDrawnShape(window, drawn);
}

XDrawnShape* XDrawnShape::of(const QWidget* window) {
  return window ? window->findChild<XDrawnShape*>(QLatin1String(kDrawnShapeName), Qt::FindDirectChildrenOnly)
                : nullptr;
}

void XDrawnShape::reshape() {
  if (!needsShaping(m_window) || m_window->size().isEmpty()) {
    dropShape();
    return;
  }
  QImage image(m_window->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // A graphics effect of the window's own (a box's drop shadow, a tip's fade) blends with what lies under
  // the window, which needs the compositor; Qt also renders nothing of a window under its own effect, and
  // draws it moved once the window has a shape. The window goes without it while uncomposed.
  QGraphicsEffect* effect = m_window->graphicsEffect();
  if (effect && effect->isEnabled()) {
    effect->setEnabled(false);
    m_effectPutAside = effect;
  }
  QWidget* drawn = m_drawn ? m_drawn.data() : m_window;
  if (drawn == m_window || drawn->isVisibleTo(m_window)) {
    QPainter painter(&image);
    // Past the shape it has now: what the window draws may have grown beyond it.
    drawn->render(&painter, drawn->mapTo(m_window, QPoint(0, 0)), QRegion(),
                  QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
  }
  QRegion shape(QBitmap::fromImage(image.createAlphaMask()));
  // An empty mask is no mask (the whole window): one that draws nothing keeps a pixel outside itself.
  if (shape.isEmpty()) shape = QRegion(-1, -1, 1, 1);
  m_shaped = true;
  if (m_window->mask() == shape) return;
  // The manager's frame, which clips the window, follows at once, not when the manager gets to it.
  platform::keepManagerFrameToWindowShape(m_window->windowHandle(), shape);
  m_window->setMask(shape);
}

void XDrawnShape::dropShape() {
  if (m_effectPutAside && m_window->graphicsEffect() == m_effectPutAside) m_effectPutAside->setEnabled(true);
  m_effectPutAside = nullptr;
  if (!m_shaped) return;
  m_shaped = false;
  platform::keepManagerFrameToWindowShape(m_window->windowHandle(), QRegion());
  m_window->clearMask();
}

bool XDrawnShape::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_window) return false;
  switch (event->type()) {
    case QEvent::Show:
      // Before the window is mapped, so that it never shows more than it draws.
      reshape();
      break;
    case QEvent::UpdateRequest:
      // A window's repaints, its children's included, start here: the shape is taken from what the
      // window is about to paint, so that the screen never shows a frame through the last one's shape.
      if (m_window->isVisible()) reshape();
      break;
    case QEvent::ParentChange:
      // A window that became a child draws through its new window's shape.
      if (!m_window->isWindow()) dropShape();
      break;
    default:
      break;
  }
  return false;
}

// ---- clicks through a window manager's frame ----

XFramedClickThrough::XFramedClickThrough(QWidget* window) : QObject(window), m_window(window) {
  setObjectName(QLatin1String(kFramedClickThroughName));
  window->installEventFilter(this);
}

XFramedClickThrough* XFramedClickThrough::follow(QWidget* window) {
  if (!window) return nullptr;
  if (XFramedClickThrough* existing = of(window)) return existing;
  return new XFramedClickThrough(window);
}

XFramedClickThrough* XFramedClickThrough::of(const QWidget* window) {
  return window ? window->findChild<XFramedClickThrough*>(QLatin1String(kFramedClickThroughName),
                                                          Qt::FindDirectChildrenOnly)
                : nullptr;
}

void XFramedClickThrough::watchHandle() {
  QWindow* handle = m_window->windowHandle();
  if (handle == m_handle) return;
  if (m_handle) m_handle->removeEventFilter(this);
  m_handle = handle;
  if (m_handle) m_handle->installEventFilter(this);
}

void XFramedClickThrough::renewInputShape() {
  if (!m_handle || QGuiApplication::platformName() != QLatin1String("xcb")) return;
  const Qt::WindowFlags flags = m_handle->flags();
  if (!(flags & Qt::WindowTransparentForInput)) return;
  // Qt sets the input shape only when the flag changes: off (the whole window) and on again (empty), each
  // a change the manager is told of.
  m_handle->setFlags(flags & ~Qt::WindowTransparentForInput);
  m_handle->setFlags(flags);
  // Managers that keep their frame's input to themselves: the frame lets the clicks through as well.
  platform::letClicksThroughManagerFrame(m_handle);
}

bool XFramedClickThrough::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_window) {
    // Shown, the widget has its native window, not yet mapped.
    if (event->type() == QEvent::Show && m_window->isWindow()) {
      watchHandle();
      m_renewOnExpose = true;
    }
    return false;
  }
  if (watched == m_handle && event->type() == QEvent::Expose && m_renewOnExpose && m_handle->isExposed()) {
    m_renewOnExpose = false;
    renewInputShape();
  }
  return false;
}
