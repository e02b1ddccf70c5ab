#include "widgetkit/xframeanimations.h"

#include "widgetkit/widgetkit.h"
#include "widgetkit/xpassivewindow.h"
#include "widgetkit/xshadows.h"
#include "widgetkit/xwindowshape.h"

#include <QPainter>
#include <QTimer>

// ---- sequence of frames ----

xSequenceFrame::xSequenceFrame(QWidget* parent, bool ownWindow) : QWidget(parent) {
  // Before the window flags: Qt carries the attribute into a window's flags (WindowTransparentForInput)
  // only when they are set, and without it the animation's own window takes the clicks on what it covers.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (ownWindow) setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
  // A window manager frames its own window: the frame lets the clicks through too.
  XFramedClickThrough::follow(this);
  // Played over a window the student is using, which keeps the focus and, minimised, stays so.
  XPassiveWindow::follow(this);
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_TranslucentBackground);
  setStyleSheet(QStringLiteral("background-color: rgba(0, 0, 0, 0);"));
  // Its own window shows the frame's opaque pixels only; inside a shade the shade's shape follows them.
  XDrawnShape::follow(this);
  hide();
  setWindowTitle(QStringLiteral("xSequenceFrame"));

  m_timer = new QTimer(this);
  m_timer->setObjectName(QStringLiteral("frameTimer"));
  connect(m_timer, &QTimer::timeout, this, &xSequenceFrame::updateFrame);
}

xSequenceFrame::~xSequenceFrame() {
  m_timer->stop();
  // Not when the shade itself is going and takes the animation along.
  if (CShadeWidget* shade = shadeWindow()) shade->close();
}

CShadeWidget* xSequenceFrame::shadeWindow() const {
  return qobject_cast<CShadeWidget*>(m_shade.data());
}

void xSequenceFrame::setSize(int w, int h) {
  setFixedSize(w, h);
}

void xSequenceFrame::setLoop(int n) {
  m_continuous = true;
  m_loopsLeft = n;
}

void xSequenceFrame::setShadowWindow(QRect r) {
  CShadeWidget* previous = shadeWindow();
  // Beside the previous shade, not inside it: the animation sits in that shade now.
  auto* shade = new CShadeWidget(previous ? previous->parentWidget() : parentWidget());
  // It asks nothing either (it only keeps the clicks from what it covers).
  XPassiveWindow::follow(shade);
  shade->Show(r, this, QSize());
  shade->move(r.x(), r.y());
  m_shade = shade;
  // The animation has moved into the new shade; the old one would stay on the screen, dark and empty.
  if (previous) previous->close();
}

void xSequenceFrame::start() {
  update();
  if (m_timer->isActive()) m_timer->stop();
  m_frameIndex = 0;
  m_missingFrameReported = false;
  m_timer->start(m_interval);
  show();
}

void xSequenceFrame::onStop() {
  m_continuous = false;
  m_loopsLeft = 0;
  if (m_timer->isActive()) m_timer->stop();
  if (CShadeWidget* shade = shadeWindow()) {
    m_shade = nullptr;
    shade->hide();
    shade->close();
  }
  emit gifLoadEnd();
}

void xSequenceFrame::Hide() {
  if (CShadeWidget* shade = shadeWindow()) shade->hide();
  hide();
}

void xSequenceFrame::updateFrame() {
  if (m_continuous) {
    if (m_loopsLeft > 0 && m_frameIndex == m_lastIndex) {
      if (m_loopsLeft == 1) {
        onStop();
        return;
      }
      --m_loopsLeft;
      emit loopEnd();
    }
    // One frame to wrap over: it stays, and every tick is a pass.
    if (m_lastIndex <= 0) {
      m_frameIndex = 0;
      update();
      return;
    }
    m_frameIndex %= m_lastIndex;
  }
  if (m_frameIndex > m_lastIndex) {
    onStop();
    return;
  }
  ++m_frameIndex;
  update();
}

QString xSequenceFrame::frameFile(int index) const {
  const QString name = m_pathPrefix + QStringLiteral("%1").arg(index, 3, 10, QLatin1Char('0'));
  return widgetkit::instance()->generateGifUrl(name, QString(), false, 1);
}

void xSequenceFrame::paintEvent(QPaintEvent* event) {
  Q_UNUSED(event);
  const QPixmap frame(frameFile(m_frameIndex));
  if (frame.isNull()) {
    // No prefix asks for no frames.
    if (!m_missingFrameReported && !m_pathPrefix.isEmpty() && m_frameIndex >= 0 && m_frameIndex <= m_lastIndex) {
      m_missingFrameReported = true;
      widgetkit::reportMissingPicture(frameFile(m_frameIndex));
    }
    return;
  }
  QPainter painter(this);
  painter.drawPixmap(rect(), frame);
}

void xSequenceFrame::showEvent(QShowEvent* event) {
  Q_UNUSED(event);
  emit widgetShow();
}

// ---- turning picture ----

XPicAnimWidget::XPicAnimWidget(const QString& picture, QWidget* parent) : XBaseStyleWidget(parent) {
  Q_UNUSED(picture);
}

XPicAnimWidget::~XPicAnimWidget() = default;

void XPicAnimWidget::setInfo(const QString& picture, int ms) {
  m_pictureName = picture;
  const QString url = widgetkit::instance()->generateImageUrl(picture, QString());
  m_picture = QPixmap(url);
  if (m_picture.isNull() && !picture.isEmpty()) widgetkit::reportMissingPicture(url);
  // One timer for the widget's life: a second one would turn the picture on, out of hideAnim's reach.
  if (!m_timer) {
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("rotationTimer"));
    connect(m_timer, &QTimer::timeout, this, &XPicAnimWidget::updateClockwise);
  }
  m_timer->setInterval(ms);
  widgetkit* settings = widgetkit::instance();
  const QSize size = m_picture.size().scaled(settings->imageWidthByScreen(m_picture.width()),
                                             settings->imageHeightByScreen(m_picture.height()), Qt::KeepAspectRatio);
  setFixedSize(size);
  m_radius = width() / 2;
  hide();
}

void XPicAnimWidget::showAnim() {
  if (m_timer) m_timer->start();
  show();
}

void XPicAnimWidget::hideAnim() {
  if (m_timer) m_timer->stop();
  hide();
}

void XPicAnimWidget::updateClockwise() {
  if (m_angle >= 360)
    m_angle = 0;
  else
    m_angle += m_step;
  update();
}

void XPicAnimWidget::paintEvent(QPaintEvent* event) {
  Q_UNUSED(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.translate(m_radius, m_radius);
  painter.rotate(m_angle);
  painter.translate(-m_radius, -m_radius);
  painter.drawPixmap(QRect(0, 0, 2 * m_radius, 2 * m_radius), m_picture);
}
