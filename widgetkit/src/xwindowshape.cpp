#include "widgetkit/xwindowshape.h"

#include "platform/desktopcomposition.h"

#include <QApplication>
#include <QBitmap>
#include <QEvent>
#include <QGraphicsEffect>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QWidget>

namespace {

const char kDrawnShapeName[] = "drawnShape";
const char kShadeInWindowName[] = "shadeInWindow";

bool needsShaping(const QWidget* window) {
  return window->isWindow() && window->testAttribute(Qt::WA_TranslucentBackground) &&
         !platform::translucentWindowsComposed(window->screen());
}

// The shade's colour over the part of a window the shade covers; clicks there stop at it.
class DimmingWidget : public QWidget {
 public:
  DimmingWidget(QWidget* window, const QColor& color) : QWidget(window), m_color(color) {
    setObjectName(QLatin1String(kShadeInWindowName));
    setAttribute(Qt::WA_NoMousePropagation);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    Q_UNUSED(event);
    QPainter(this).fillRect(rect(), m_color);
  }

 private:
  QColor m_color;
};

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
  m_pending = false;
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
  if (m_window->mask() != shape) m_window->setMask(shape);
}

void XDrawnShape::reshapeLater() {
  if (m_pending) return;
  m_pending = true;
  // After the repaint that the update request is about.
  QMetaObject::invokeMethod(this, &XDrawnShape::reshape, Qt::QueuedConnection);
}

void XDrawnShape::dropShape() {
  if (m_effectPutAside && m_window->graphicsEffect() == m_effectPutAside) m_effectPutAside->setEnabled(true);
  m_effectPutAside = nullptr;
  if (!m_shaped) return;
  m_shaped = false;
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
      // A window's repaints, its children's included, start here.
      if (m_window->isVisible()) reshapeLater();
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

// ---- a shade's dimming inside the window it covers ----

XShadeInWindow::XShadeInWindow(QWidget* shade, const QColor& color) : QObject(shade), m_shade(shade), m_color(color) {
  setObjectName(QLatin1String(kShadeInWindowName));
  shade->installEventFilter(this);
}

XShadeInWindow::~XShadeInWindow() { delete m_dimming.data(); }

XShadeInWindow* XShadeInWindow::follow(QWidget* shade, const QColor& color) {
  if (!shade) return nullptr;
  if (XShadeInWindow* existing = of(shade)) return existing;
  return new XShadeInWindow(shade, color);
}

XShadeInWindow* XShadeInWindow::of(const QWidget* shade) {
  return shade ? shade->findChild<XShadeInWindow*>(QLatin1String(kShadeInWindowName), Qt::FindDirectChildrenOnly)
               : nullptr;
}

QWidget* XShadeInWindow::coveredWindow() const {
  if (QWidget* parent = m_shade->parentWidget()) return parent->window();
  // Asked before the shade is mapped, so the X server names the window under it.
  QWidget* under = QApplication::topLevelAt(m_shade->geometry().center());
  if (!under || under == m_shade || under->testAttribute(Qt::WA_TranslucentBackground)) return nullptr;
  return under;
}

void XShadeInWindow::showDimming() {
  if (!needsShaping(m_shade)) {
    delete m_dimming.data();
    return;
  }
  QWidget* covered = coveredWindow();
  if (!covered) return;
  if (m_dimming && m_dimming->parentWidget() != covered) delete m_dimming.data();
  if (!m_dimming) m_dimming = new DimmingWidget(covered, m_color);
  placeDimming();
  m_dimming->show();
  m_dimming->raise();
}

void XShadeInWindow::placeDimming() {
  if (!m_dimming) return;
  QWidget* covered = m_dimming->parentWidget();
  const QRect part(covered->mapFromGlobal(m_shade->geometry().topLeft()), m_shade->size());
  m_dimming->setGeometry(part & covered->rect());
}

bool XShadeInWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_shade) return false;
  switch (event->type()) {
    case QEvent::Show:
      showDimming();
      break;
    case QEvent::Hide:
      if (m_dimming) m_dimming->hide();
      break;
    case QEvent::Move:
    case QEvent::Resize:
      placeDimming();
      break;
    default:
      break;
  }
  return false;
}
