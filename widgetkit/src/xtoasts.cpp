/*
 * Five kinds of short-lived message windows. The first is a click-through text toast that closes
 * itself after a lifetime. The second is a frameless tool-tip window that fades its window opacity
 * in and out around one content widget. A subclass of it paints a bubble with an arrow and moves
 * itself so the arrow's tip stays on a point. A tip box slides and fades between two rectangles,
 * rests, then slides back and closes. The last is a fixed-size banner with an icon, text and a
 * close button. Two helpers set up the named single-shot timers and the property animations that
 * these windows share.
 */
#include "widgetkit/xtoasts.h"

#include "widgetkit/lumshellhelper.h"
#include "widgetkit/widgetkit.h"
#include "widgetkit/ximagebuttons.h"
#include "widgetkit/xpassivewindow.h"
#include "widgetkit/xwindowshape.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char kToastStyle[] =
    "background: rgba(82,92,102,204);border-radius: 4px;font-size: 12px;color: #FFFFFF;padding-top:6px;"
    "padding-bottom:6px;padding-left:16px;padding-right:16px";

const char kToastBackground[] = ":/images/message_errormessage_bg";
const char kErrorIcon[] = ":/images/message_error";
const char kWarningIcon[] = ":/images/message_warning";
const char kInformationIcon[] = ":/images/message_information";
// The bundle names its pictures without a file suffix.
const char kBannerIcon[] = ":/images/exclamation";
const char kBannerClose[] = ":/images/pb_close";

const QColor kBubbleColor(0xFC, 0xA5, 0x33);
constexpr int kArrowWidth = 14;
constexpr int kBubbleRadius = 8;

// Makes the timer a named child of its owner and single-shot, so each start gives one timeout
// after the interval.
void prepareSingleShot(QTimer& timer, QObject* owner, const char* name, int milliseconds) {
  timer.setParent(owner);
  timer.setObjectName(QLatin1String(name));
  timer.setSingleShot(true);
  timer.setInterval(milliseconds);
}

// The animation belongs to parent, which may differ from target; slideAndFade parents both of its
// animations to their group, so deleting the group deletes them.
QPropertyAnimation* animation(QObject* target, const char* property, int milliseconds, const QVariant& from,
                              const QVariant& to, QObject* parent) {
  auto* a = new QPropertyAnimation(target, property, parent);
  a->setDuration(milliseconds);
  a->setStartValue(from);
  a->setEndValue(to);
  return a;
}

}  // namespace

// ---- text toast ----

XToastWidget::XToastWidget(QWidget* parent) : XBaseStyleWidget(parent) {
  initUI();
  initConnect();
}

XToastWidget::~XToastWidget() = default;

void XToastWidget::initUI() {
  // With delete-on-close, the close from the lifetime timer also deletes the toast, so its pointer
  // is dead once kLifetimeMs has passed after the first text.
  setAttribute(Qt::WA_DeleteOnClose);
  // Clicks go through to the window under the toast. On X that is an empty input shape, which Qt gives the
  // toast's window when it is made; a tool tip that does not ask to stay on top (X keeps it on top all
  // the same) has its window made afresh at the first show, and that one comes without the shape.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setWindowFlags(windowFlags() | Qt::ToolTip | Qt::WindowStaysOnTopHint);
  // Over a minimised window it waits for the window to be back.
  XPassiveWindow::follow(this);

  m_label = new QLabel();
  m_label->setObjectName(QStringLiteral("toastText"));
  m_label->setStyleSheet(QLatin1String(kToastStyle));
  // Stretches above, below and on both sides keep the label at its size hint in the middle of the
  // toast, however large the toast is made.
  auto* column = new QVBoxLayout(this);
  column->addStretch();
  auto* row = new QHBoxLayout();
  row->addStretch();
  row->addWidget(m_label);
  row->addStretch();
  column->addLayout(row);
  column->addStretch();

  // Only setToastText starts this timer, so a toast that never gets text stays open.
  prepareSingleShot(m_lifetime, this, "toastLifetime", kLifetimeMs);
  connect(&m_lifetime, &QTimer::timeout, this, &QWidget::close);
}

void XToastWidget::setToastText(const QString& text) {
  m_label->setText(text);
  // Counted from the first text: a later text does not keep the toast longer.
  if (!m_lifetime.isActive()) m_lifetime.start();
}

// Replaces the small style outright. The four numbers go through smallRatioScale and fill %1
// radius 7, %2 font size 16, %3 vertical padding 24 (used twice) and %4 horizontal padding 48.
void XToastWidget::setBigStyle() {
  m_label->setStyleSheet(
      QStringLiteral("background: rgba(0,0,0,0.7);border-radius: %1px;font-size: %2px;color: #FFFFFF;"
                     "padding-top:%3px;padding-bottom:%3px;padding-left:%4px;padding-right:%4px")
          .arg(widgetkit::smallRatioScale(7))
          .arg(widgetkit::smallRatioScale(16))
          .arg(widgetkit::smallRatioScale(24))
          .arg(widgetkit::smallRatioScale(48)));
}

// ---- fading toast ----

LumShellBaseToast::LumShellBaseToast(QWidget* parent) : QWidget(parent) {
  setWindowFlags(Qt::FramelessWindowHint | Qt::ToolTip);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_AlwaysShowToolTips);
  // Where translucent windows are not composed, the window gets a mask taken from what it draws,
  // so its transparent parts are cut away.
  XDrawnShape::follow(this);
  m_layout = new QHBoxLayout(this);
  // Both animations drive windowOpacity over kFadeMs, so only one should run at a time; fadeIn and
  // fadeOut each stop the other before starting.
  m_fadeOut = animation(this, "windowOpacity", kFadeMs, 1.0, 0.0, this);
  m_fadeOut->setObjectName(QStringLiteral("fadeOut"));
  m_fadeIn = animation(this, "windowOpacity", kFadeMs, 0.0, 1.0, this);
  m_fadeIn->setObjectName(QStringLiteral("fadeIn"));
  // The fade-out ends by hiding, not closing, so the same toast can be faded in again.
  connect(m_fadeOut, &QPropertyAnimation::finished, this, &QWidget::hide);
}

LumShellBaseToast::~LumShellBaseToast() = default;

// The old content is hidden and taken out of the layout but stays a child of this toast. Passing
// the current widget again changes nothing, and null leaves the toast with no content.
void LumShellBaseToast::setContentWidget(QWidget* widget) {
  if (widget == m_content) return;
  if (m_content) {
    m_content->hide();
    m_layout->removeWidget(m_content);
  }
  m_content = widget;
  if (!widget) return;
  widget->setParent(this);
  m_layout->addWidget(widget);
}

void LumShellBaseToast::fadeIn() {
  if (isVisible()) return;
  // A fade-out still running while the toast is already hidden is stopped, so its finished signal
  // cannot hide the toast that is just fading in.
  m_fadeOut->stop();
  m_fadeIn->start();
  show();
}

void LumShellBaseToast::fadeOut() {
  if (!isVisible()) return;
  // Stopping the fade-in first leaves the fade-out as the only animation on windowOpacity; it
  // starts again from 1.0 whatever opacity the fade-in had reached.
  m_fadeIn->stop();
  m_fadeOut->start();
}

// ---- arrow toast ----

LumShellArrowToast::LumShellArrowToast(QWidget* parent) : LumShellBaseToast(parent) {
  setWindowFlags(Qt::FramelessWindowHint | Qt::ToolTip);
  m_messageLabel = new QLabel();
  m_messageLabel->setObjectName(QStringLiteral("arrowToastMessage"));
  LumShellHelper::setCssType(m_messageLabel, QStringLiteral("arrow_tip_label"), false);
  setContentWidget(m_messageLabel);
  m_messageLabel->setContentsMargins(10, 5, 10, 5);
  // Applies the margins of the default direction, so the label starts clear of the arrow's strip.
  setArrowDirection(m_direction);
}

LumShellArrowToast::~LumShellArrowToast() = default;

void LumShellArrowToast::setArrowDirection(ArrowDirection direction) {
  m_direction = direction;
  // A kArrowHeight margin on the arrow's side leaves a strip beside the label where paintEvent
  // draws the arrow: above for a top arrow, below for every other.
  if (isTop())
    contentLayout()->setContentsMargins(0, kArrowHeight, 0, 0);
  else
    contentLayout()->setContentsMargins(0, 0, 0, kArrowHeight);
}

void LumShellArrowToast::setMessage(const QString& text) {
  if (m_messageLabel) m_messageLabel->setText(text);
}

// tip comes in the coordinates of the unflipped picture. It is moved to where paintEvent's flip
// will put it, mapped to the screen, and the window is shifted by the difference so that point
// lands on m_arrowPoint. paintEvent passes h - 1 and the tip on row h - 1, so a top arrow maps to
// row 0. Example: 100 wide, not centred, a = 100 / 6 = 16, tip x = 16 + 7 = 23; mirrored for the
// right it is 100 - 1 - 23 = 76.
void LumShellArrowToast::updatePosition(QPoint tip, int w, int h) {
  if (isTop()) tip.ry() -= h;
  // The mirror image of column x in a picture w wide is column w - 1 - x.
  if (isRight()) tip.rx() = w - 1 - tip.x();
  const QPoint g = mapToGlobal(tip);
  if (g == m_arrowPoint) return;
  move(pos() + (m_arrowPoint - g));
}

void LumShellArrowToast::paintEvent(QPaintEvent* event) {
  Q_UNUSED(event);
  // Without content there is nothing to draw around. The height check keeps the bubble, h -
  // kArrowHeight tall, at least one pixel high.
  if (!contentWidget()) return;
  const QRect area = contentLayout()->geometry();
  const int w = area.width();
  const int h = area.height();
  if (w <= 0 || h <= kArrowHeight) return;

  QPixmap picture(w, h);
  picture.fill(Qt::transparent);
  const QRect bubble(0, 0, w, h - kArrowHeight);
  // The arrow's left edge is half way along for a centred arrow and a sixth of the way otherwise,
  // by integer division: a bubble 100 wide gives 50 or 16.
  const int a = isCenter() ? bubble.width() / 2 : bubble.width() / 6;
  const QPoint corner = bubble.bottomLeft();
  QPainterPath arrow;
  // The base runs kArrowWidth wide, one row below the bubble's last row, and the tip lies
  // kArrowHeight below that row, half way across the base.
  arrow.moveTo(corner + QPoint(a + kArrowWidth, 1));
  arrow.lineTo(corner + QPoint(a + kArrowWidth / 2, kArrowHeight));
  arrow.lineTo(corner + QPoint(a, 1));
  updatePosition(corner + QPoint(a + kArrowWidth / 2, kArrowHeight), w, h - 1);

  QPainterPath shape;
  shape.addRoundedRect(bubble, kBubbleRadius, kBubbleRadius);
  // Bubble and arrow become one path, so the antialiased outline has no seam where they meet.
  shape = shape.united(arrow);
  {
    // The painter is scoped so it ends before the picture is transformed and drawn.
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(kBubbleColor);
    painter.setBrush(kBubbleColor);
    painter.drawPath(shape);
  }
  // Drawn with the arrow at the bottom left; flipped for the top, mirrored for the right. A centred
  // arrow is not mirrored, so its drawn tip is where the position was worked out.
  QTransform flip;
  flip.scale(isRight() ? -1 : 1, isTop() ? -1 : 1);
  QPainter(this).drawPixmap(area, picture.transformed(flip));
}

// ---- sliding tip ----

XMessageTipBox::XMessageTipBox(QWidget* parent) : XBaseStyleWidget(parent) {
  initUI();
  connect(m_closePicture, &XBorderImage::imageClicked, this, &XMessageTipBox::closeWidgetSlot);
  // The rest timer is started by setStartEndGeometry and closes the tip after kRestMs unless the
  // close picture is clicked first.
  prepareSingleShot(m_restTimer, this, "restTimer", kRestMs);
  connect(&m_restTimer, &QTimer::timeout, this, &XMessageTipBox::closeWidgetSlot);
  // kFadeMs after the closing animation starts, its fade has reached 0 and the window closes,
  // which deletes it.
  prepareSingleShot(m_closeTimer, this, "closeTimer", kFadeMs);
  connect(&m_closeTimer, &QTimer::timeout, this, &QWidget::close);
}

XMessageTipBox::~XMessageTipBox() = default;

void XMessageTipBox::initUI() {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  // The fixed size equals the background picture's, so the border image is drawn at its own size.
  setFixedSize(QPixmap(QLatin1String(kToastBackground)).size());
  setStyleSheet(QStringLiteral(".XMessageTipBox{border-image: url(%1)}").arg(QLatin1String(kToastBackground)));

  m_icon = new XBorderLabel(QLatin1String(kErrorIcon), true, this);
  m_icon->setObjectName(QStringLiteral("tipIcon"));
  m_textLabel = new QLabel(this);
  m_textLabel->setObjectName(QStringLiteral("lableMessageText"));
  m_closePicture = new XBorderImage(QStringLiteral(":/images/message_close"), this);
  m_closePicture->setObjectName(QStringLiteral("tipClose"));
  // The opening and closing groups animate this effect between 0 and 1; it fades the whole tip.
  m_opacity = new QGraphicsOpacityEffect(this);
  m_opacity->setOpacity(1.0);
  setGraphicsEffect(m_opacity);

  auto* row = new QHBoxLayout(this);
  row->addSpacing(9);
  row->addWidget(m_icon);
  row->addWidget(m_textLabel);
  row->addStretch();
  row->addWidget(m_closePicture);
  row->addSpacing(9);
}

void XMessageTipBox::initConnect() {
  connect(m_closePicture, &XBorderImage::imageClicked, this, &XMessageTipBox::closeWidgetSlot, Qt::UniqueConnection);
}

void XMessageTipBox::setBoxType(BoxType type) {
  switch (type) {
    case BoxInformation:
      m_icon->setImagePath(QLatin1String(kInformationIcon), true);
      break;
    case BoxWarning:
      m_icon->setImagePath(QLatin1String(kWarningIcon), true);
      break;
    case BoxError:
      m_icon->setImagePath(QLatin1String(kErrorIcon), true);
      break;
    // Any other value leaves the icon as it was.
    default:
      break;
  }
}

void XMessageTipBox::setMessageText(const QString& text) {
  m_textLabel->setText(text);
}

// The slide over kSlideMs and the fade over kFadeMs run together. The group is a child of this
// tip, owns both animations, and ends when the longer one does.
QParallelAnimationGroup* XMessageTipBox::slideAndFade(const char* name, const QRect& from, const QRect& to,
                                                      double fromOpacity, double toOpacity) {
  auto* group = new QParallelAnimationGroup(this);
  group->setObjectName(QLatin1String(name));
  group->addAnimation(animation(this, "geometry", kSlideMs, from, to, group));
  group->addAnimation(animation(m_opacity, "opacity", kFadeMs, fromOpacity, toOpacity, group));
  return group;
}

void XMessageTipBox::setStartEndGeometry(const QRect& start, const QRect& end) {
  m_start = start;
  m_end = end;
  // Deleting the previous opening group stops it (deleting null does nothing), so a second call
  // replaces the motion instead of adding a second one.
  delete m_opening;
  m_opening = slideAndFade("openingGroup", start, end, 0.0, 1.0);
  m_opening->start();
  // The rest is counted from the start of the opening, so it includes the slide.
  m_restTimer.start();
}

void XMessageTipBox::closeWidgetSlot() {
  // A click on the close picture while closing changes nothing.
  if (m_closing) return;
  if (m_opening) m_opening->stop();
  m_restTimer.stop();
  // The closing starts at m_end even when the opening was stopped short of it, then slides back to
  // m_start while fading out.
  m_closing = slideAndFade("closingGroup", m_end, m_start, 1.0, 0.0);
  m_closing->start();
  m_closeTimer.start();
}

void XMessageTipBox::run(const char* icon, const QString& text, const QRect& start, const QRect& end) {
  // It has no parent: a top-level tip placed only by the given rectangles.
  auto* tip = new XMessageTipBox();
  tip->m_icon->setImagePath(QLatin1String(icon), true);
  tip->setMessageText(text);
  tip->setStartEndGeometry(start, end);
  tip->exec();  // deletes the tip when it has closed
}

void XMessageTipBox::error(const QString& text, const QRect& start, const QRect& end) {
  // error, warning and information differ only in the icon they pass to run.
  run(kErrorIcon, text, start, end);
}

void XMessageTipBox::warning(const QString& text, const QRect& start, const QRect& end) {
  run(kWarningIcon, text, start, end);
}

void XMessageTipBox::information(const QString& text, const QRect& start, const QRect& end) {
  run(kInformationIcon, text, start, end);
}

// ---- top banner ----

XTopMessageTip::XTopMessageTip(QWidget* parent) : QWidget(parent) {
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint | Qt::Tool);
  initUi();
}

XTopMessageTip::~XTopMessageTip() = default;

void XTopMessageTip::initUi() {
  // The icon at y 16 and 16 high is centred in the 48-pixel height: 16 + 16 + 16.
  setFixedSize(400, 48);
  m_iconLabel = new QLabel(this);
  m_iconLabel->setObjectName(QStringLiteral("bannerIcon"));
  m_iconLabel->move(24, 16);
  m_iconLabel->setFixedSize(16, 16);
  m_iconLabel->setPixmap(QPixmap(QLatin1String(kBannerIcon)));

  m_textLabel = new QLabel(this);
  m_textLabel->setObjectName(QStringLiteral("bannerText"));
  // The text starts 12 pixels past the right edge of the icon (24 + 16 = 40). With the width of
  // 400 it is 400 - 52 - 34 = 314 wide and ends at 366, 8 pixels before the close button.
  m_textLabel->move(52, 16);
  m_textLabel->setFixedHeight(16);
  // From the icon to just before the close button, so that a longer message is not cut at a label's
  // default width.
  m_textLabel->setFixedWidth(width() - 52 - 34);
  m_textLabel->setStyleSheet(QStringLiteral(
      "QLabel{color: #525C66;font-size: 14px;height: 16px;font-family: \"Microsoft Yahei\",\"微软雅黑\";}"));

  m_closeButton = new QPushButton(this);
  m_closeButton->setObjectName(QStringLiteral("bannerClose"));
  m_closeButton->setFlat(true);
  m_closeButton->setIcon(QIcon(QLatin1String(kBannerClose)));
  m_closeButton->setIconSize(QSize(11, 11));
  // 400 - 26 = 374, so the 11-pixel button spans x 374 to 385 and y 16 to 27.
  m_closeButton->move(width() - 26, 16);
  m_closeButton->setFixedSize(11, 11);
  connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);

  prepareSingleShot(m_lifetime, this, "bannerLifetime", kLifetimeMs);
  connect(&m_lifetime, &QTimer::timeout, this, &QWidget::close);
  // Started at construction, so the banner closes kLifetimeMs after it is made, shown or not.
  m_lifetime.start();
}

void XTopMessageTip::setMessage(const QString& text) {
  m_textLabel->setText(text);
}
