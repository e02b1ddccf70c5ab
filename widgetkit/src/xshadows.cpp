/*
 * Provides four helpers that decorate widgets. CShadeWidget darkens a rectangle of its parent and
 * centres one content widget in a frame over it. XBorderShadow paints fading rounded outlines on
 * each paint of its widget, XOuterShadow lays four image strips around its widget on each resize,
 * and XToolTip shows a label beside its target after a delay. These three event-filter helpers
 * record themselves on the widget through bindername properties, so a later helper of the same
 * kind finds and detaches the earlier one; the two shadows also delete it.
 */
#include "widgetkit/xshadows.h"

#include "bindername.h"
#include "widgetkit/xwindowshape.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QVariant>

#include <cmath>

namespace {

const char kBorderShadowProperty[] = "CustomBorderShadow";
const char kOuterShadowProperty[] = "OuterShadow";
const char kToolTipProperty[] = "ToolTip";

constexpr int kShadeAlpha = 178;
constexpr int kTipDelayMilliseconds = 500;
constexpr int kShadowTipGap = 6;

// A rounded rectangle whose roundness is a percentage of the shorter side, kept round on long sides.
QPainterPath roundRectPath(const QRectF& rect, int roundness) {
  // A 200×100 rectangle with roundness 20 gives xRound 10 and yRound 20. As percentages of half
  // the width and half the height, both come to 10 pixels, so the corners stay circular. The
  // height > 0 test avoids dividing by zero when both sides are 0.
  int xRound = roundness;
  int yRound = roundness;
  if (rect.width() > rect.height())
    xRound = int(roundness * rect.height() / rect.width());
  else if (rect.height() > 0)
    yRound = int(roundness * rect.width() / rect.height());
  QPainterPath path;
  path.addRoundedRect(rect, xRound, yRound, Qt::RelativeSize);
  return path;
}

}  // namespace

// ---- shade ----

CShadeWidget::CShadeWidget(QWidget* parent) : QWidget(parent) {
  // iniUI comes first because it creates m_fmShade, which XDrawnShape::follow then takes.
  iniUI();
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool);
  // Uncomposed, its darkness would be black: the window shows its content alone. The pages it covers are
  // the engine's windows, which nothing drawn in a window of ours could dim.
  XDrawnShape::follow(this, m_fmShade);
  hide();
  setWindowTitle(QStringLiteral("CShadeWidget"));
}

CShadeWidget::~CShadeWidget() = default;

void CShadeWidget::iniUI() {
  resize(790, 534);
  auto* grid = new QGridLayout(this);
  grid->setObjectName(QStringLiteral("gridLayout"));
  grid->setSpacing(0);
  grid->setContentsMargins(0, 0, 0, 0);
  // The expanding spacers around the middle cell keep m_fmShade centred however large the shade
  // is.
  grid->addItem(new QSpacerItem(20, 238, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 1);
  grid->addItem(new QSpacerItem(366, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
  m_fmShade = new QFrame(this);
  m_fmShade->setObjectName(QStringLiteral("fmShade"));
  m_fmShade->setStyleSheet(QString());
  m_fmShade->setFrameShape(QFrame::NoFrame);
  m_fmShade->setFrameShadow(QFrame::Raised);
  auto* inner = new QGridLayout(m_fmShade);
  inner->setObjectName(QStringLiteral("gridLayout_2"));
  inner->setSpacing(0);
  inner->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(m_fmShade, 1, 1);
  grid->addItem(new QSpacerItem(365, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 2);
  grid->addItem(new QSpacerItem(20, 237, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 1);
  QMetaObject::connectSlotsByName(this);
}

// With a parent, rect's position is overridden and the shade moves to the parent's top-left, so
// only rect's size counts. The content moves into the frame, which takes the content's size. The
// frame's background uses the content's window colour at alpha 0, so it stays transparent. size is
// ignored.
void CShadeWidget::Show(QRect& rect, QWidget* content, QSize size) {
  Q_UNUSED(size);
  m_fmShade->setVisible(true);
  setGeometry(rect);
  if (content) {
    m_content = content;
    m_fmShade->setFixedSize(content->size());
    content->setParent(m_fmShade);
    content->move(0, 0);
    content->setVisible(true);
    const QColor window = content->palette().color(QPalette::Window);
    m_fmShade->setStyleSheet(
        QStringLiteral("QFrame#fmShade {background-color: rgba(%1, %2, %3, %4);border-radius:10px;}")
            .arg(window.red())
            .arg(window.green())
            .arg(window.blue())
            .arg(0));
  } else {
    m_fmShade->hide();
  }
  if (parentWidget()) move(parentWidget()->geometry().topLeft());
  show();
}

// Only the frame changes size; the content keeps its own size and is pinned back to the frame's
// origin.
void CShadeWidget::RestSize(QSize size) {
  m_fmShade->setFixedSize(size);
  if (m_content) m_content->move(0, 0);
}

void CShadeWidget::paintEvent(QPaintEvent* event) {
  Q_UNUSED(event);
  QPainter painter(this);
  painter.setPen(QPen(Qt::transparent));
  // The whole shade, frame area included, is filled with black at alpha 178 of 255; the content, a
  // child widget, paints over it.
  painter.setBrush(QBrush(QColor(0, 0, 0, kShadeAlpha)));
  painter.drawRect(rect());
}

// ---- border shadow ----

XBorderShadow::XBorderShadow(QObject* parent) : QObject(parent) {}

XBorderShadow::~XBorderShadow() { bindername::unname(this, kBorderShadowProperty, m_named); }

void XBorderShadow::bind(QWidget* widget) {
  if (!widget) return;
  // A shadow bound earlier is detached and deleted later; binding the same shadow again only
  // reinstalls its filter.
  auto* previous = dynamic_cast<XBorderShadow*>(bindername::namedIn(widget, kBorderShadowProperty));
  if (previous && previous != this) {
    widget->removeEventFilter(previous);
    previous->deleteLater();
  }
  bindername::nameIn(widget, kBorderShadowProperty, QVariant::fromValue<QObject*>(this), m_named);
  widget->installEventFilter(this);
}

bool XBorderShadow::eventFilter(QObject* watched, QEvent* event) {
  // The filter runs before the widget handles the paint, so the outlines are drawn first and the
  // widget's own painting lands over them.
  if (event->type() == QEvent::Paint && watched->isWidgetType()) drawShadow(static_cast<QWidget*>(watched));
  return QObject::eventFilter(watched, event);
}

void XBorderShadow::drawShadow(QWidget* widget) {
  QPainter painter(widget);
  painter.setRenderHint(QPainter::Antialiasing, true);
  const double width = widget->width();
  const double height = widget->height();
  // Outlines from the innermost, strongest one outward; each fainter by the square root of its step.
  for (int i = 0; i < m_shadowWidth; ++i) {
    const double d = m_shadowWidth - i;
    // With m_shadowWidth 3, i = 0 draws at inset 3 with alpha 150 and i = 1 at inset 2 with alpha
    // 100. i = 2 draws at inset 1 with alpha 150 − 50·√2, truncated to 79. From i = 9 on, the
    // alpha would go negative, and qBound holds it at 0.
    const QRectF outline{double(int(d)), double(int(d)), double(int(width - 2 * d)), double(int(height - 2 * d))};
    QColor color = m_color;
    color.setAlpha(qBound(0, int(150 - 50 * std::sqrt(double(i))), 255));
    painter.setPen(color);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundRectPath(outline, m_roundRadius));
  }
}

// ---- outer shadow ----

XOuterShadow::XOuterShadow(QObject* parent) : QObject(parent) {
  initShadow();
}

XOuterShadow::~XOuterShadow() {
  // Strips placed in a parent belong to it (and are gone when it went first); strips never placed go
  // with the shadow.
  for (QLabel* strip : {m_left.data(), m_right.data(), m_top.data(), m_bottom.data()}) {
    if (strip && !strip->parent()) delete strip;
  }
  bindername::unname(this, kOuterShadowProperty, m_named);
}

// Each strip is created without a parent; bindWidget moves them into the bound widget's parent,
// and the destructor deletes those never placed.
void XOuterShadow::initShadow() {
  auto strip = [](const char* picture) {
    auto* label = new QLabel();
    label->setStyleSheet(
        QStringLiteral(".QLabel{background-color: rgba(255, 255, 255, 0);border-image: url(%1)}").arg(QLatin1String(picture)));
    return label;
  };
  m_left = strip(":/images/verticalShadowRightToLeft");
  m_right = strip(":/images/verticalShadowLeftToRight");
  m_top = strip(":/images/horizontalShadowBottomToTop");
  m_bottom = strip(":/images/horizontalShadowTopToBottom");
}

void XOuterShadow::bindWidget(QWidget* widget) {
  if (!widget) return;
  auto* previous = qobject_cast<XOuterShadow*>(bindername::namedIn(widget, kOuterShadowProperty));
  if (previous && previous != this) {
    widget->removeEventFilter(previous);
    previous->deleteLater();
  }
  for (QLabel* strip : {m_left.data(), m_right.data(), m_top.data(), m_bottom.data()}) {
    // Parented to the widget's parent, so the widget's geometry, which is in that parent's
    // coordinates, places them directly.
    if (strip) strip->setParent(widget->parentWidget());
  }
  bindername::nameIn(widget, kOuterShadowProperty, QVariant::fromValue(this), m_named);
  widget->installEventFilter(this);
}

bool XOuterShadow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && watched->isWidgetType()) setShadowGeometry(static_cast<QWidget*>(watched));
  return QObject::eventFilter(watched, event);
}

// Left and right strips span the widget's height, top and bottom ones its width, all outside it.
// For example, a widget at (100, 50) sized 200×80 with strips 8 thick gets its left strip at (92,
// 50, 8, 80) and its bottom strip at (100, 130, 200, 8).
void XOuterShadow::setShadowGeometry(QWidget* widget) {
  if (!m_left || !m_right || !m_top || !m_bottom) return;
  const QRect g = widget->geometry();
  m_left->setGeometry(g.x() - m_stripWidth, g.y(), m_stripWidth, g.height());
  m_left->raise();
  m_right->setGeometry(g.x() + g.width(), g.y(), m_stripWidth, g.height());
  m_right->raise();
  m_top->setGeometry(g.x(), g.y() - m_stripHeight, g.width(), m_stripHeight);
  m_top->raise();
  m_bottom->setGeometry(g.x(), g.y() + g.height(), g.width(), m_stripHeight);
  m_bottom->raise();
}

// ---- tooltip ----

XToolTip::XToolTip(QWidget* parent) : XBaseStyleWidget(parent) {
  initUI();
  // The timeout shows the tip, so it appears only once the pointer has stayed on the target for
  // the delay.
  connect(&m_delayTimer, &QTimer::timeout, this, &QWidget::show);
}

XToolTip::~XToolTip() { bindername::unname(this, kToolTipProperty, m_named); }

void XToolTip::initUI() {
  setWindowFlags(windowFlags() | Qt::ToolTip);
  m_label = new QLabel(this);
  m_label->setStyleSheet(QStringLiteral(
      "height:26px;background: rgba(51,54,64,0.9);border-radius: 2px;font-size: 12px;color: #FFFFFF;"
      "padding-top:3px;padding-bottom:3px;padding-left:6px;padding-right:6px;"));
  QFont font = m_label->font();
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
  m_label->setFont(font);
  auto* layout = new QVBoxLayout(this);
  layout->setMargin(0);
  layout->addWidget(m_label);
  // Parented so that it follows the tip's thread and can be found by name.
  m_delayTimer.setParent(this);
  m_delayTimer.setObjectName(QStringLiteral("tipDelayTimer"));
  m_delayTimer.setInterval(kTipDelayMilliseconds);
}

void XToolTip::initConnect() {
  connect(&m_delayTimer, &QTimer::timeout, this, &QWidget::show);
}

void XToolTip::bind(QWidget* target) {
  if (!target) return;
  auto* previous = qobject_cast<XToolTip*>(bindername::namedIn(target, kToolTipProperty));
  // An earlier tip only stops watching the target; unlike the shadows, it is not deleted.
  if (previous && previous != this) target->removeEventFilter(previous);
  bindername::nameIn(target, kToolTipProperty, QVariant::fromValue(this), m_named);
  target->installEventFilter(this);
}

void XToolTip::setTipInfo(const QString& text, Qt::Alignment side) {
  m_label->setText(text);
  m_side = side;
}

bool XToolTip::eventFilter(QObject* watched, QEvent* event) {
  if (!watched->isWidgetType()) return XBaseStyleWidget::eventFilter(watched, event);
  auto* target = static_cast<QWidget*>(watched);
  switch (event->type()) {
    // A click also hides the tip and cancels a pending show.
    case QEvent::MouseButtonRelease:
    case QEvent::Leave:
      leaveWidget(target);
      break;
    case QEvent::Enter:
      enterWidget(target);
      break;
    case QEvent::Show:
      // Makes the tip's window and its size before the first hover.
      showWidget(target);
      break;
    default:
      break;
  }
  return XBaseStyleWidget::eventFilter(watched, event);
}

// For AlignTop, a target at global (100, 200), 80 wide, with a tip of 60×26 puts the tip at (110,
// 168), centred above with the 6-pixel gap. Any side other than top or bottom leaves the tip at
// the screen origin.
void XToolTip::enterWidget(QWidget* target) {
  const QPoint p = target->mapToGlobal(QPoint(0, 0));
  QPoint position(0, 0);
  if (m_side == Qt::AlignTop)
    position = QPoint(p.x() + target->width() / 2 - width() / 2, p.y() - height() - kShadowTipGap);
  else if (m_side == Qt::AlignBottom)
    position = QPoint(p.x() + target->width() / 2 - width() / 2, p.y() + target->height() + kShadowTipGap);
  move(position);
  // start restarts a running timer, so re-entering within the delay pushes the show back.
  m_delayTimer.start();
}

void XToolTip::leaveWidget(QWidget* target) {
  Q_UNUSED(target);
  hide();
  m_delayTimer.stop();
}

void XToolTip::showWidget(QWidget* target) {
  Q_UNUSED(target);
  show();
  hide();
}
