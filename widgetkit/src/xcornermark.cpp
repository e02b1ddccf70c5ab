/*
 * Provides a count badge that rolls from its old number to its new one, and a picture card that
 * carries such a badge at one of its corners. XCornerMark turns a count into text (hidden below
 * zero, "99+" above 99) and draws it over a stylesheet picture. When the text changes, it slides a
 * two-label panel up by one badge height and only then draws the new text; counts that arrive
 * during a roll are folded into the latest and replayed when the roll finishes. XTaskCard holds at
 * most one mark, forwards sigChangeNumber to it, and shows or hides itself with the mark's sigShow
 * and sigHide. Because the mark is a tool window of its own, the card places it in global
 * coordinates. Each class owns an XWriteBehaviorRecord bound to itself, sets its id through
 * SetBtnID and deletes it on destruction.
 */
#include "widgetkit/xcornermark.h"

#include "clickrules.h"
#include "widgetkit/ximagebuttons.h"
#include "widgetkit/xpushbutton.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const char kToolTipRule[] = "QToolTip{color:#044f40;background-color: rgba(255, 255, 255, 0);}";
constexpr int kNumberPointSize = 8;

// Builds a class-selector rule whose state suffix goes after the whole path; for example
// "XTaskCard", path "p" and state "hover" give ".XTaskCard{border-image: url(p_hover)}" followed
// by the tooltip rule.
QString pictureRule(const char* className, const char* rest, const QString& path, const QString& state) {
  const QString url = state.isEmpty() ? path : path + QLatin1Char('_') + state;
  return QLatin1Char('.') + QLatin1String(className) + QStringLiteral("{border-image: url(") + url +
         QLatin1Char(')') + QLatin1String(rest) + QLatin1Char('}') + QLatin1String(kToolTipRule);
}

// Uses the same point size as paintEvent, so the rolled text and the finally drawn text look
// alike.
QLabel* rollLabel(QWidget* panel, const char* name) {
  auto* label = new QLabel(panel);
  label->setObjectName(QLatin1String(name));
  QFont font = label->font();
  font.setPointSize(kNumberPointSize);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(255, 255, 255, 255));
  label->setPalette(palette);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

}  // namespace

// ---- corner mark ----

XCornerMark::XCornerMark(QWidget* parent) : XBaseStyleWidget(parent) {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);

  // The roll panel exists only for the roll; it stays hidden while paintEvent draws the number.
  m_rollPanel = new QWidget(this);
  m_rollPanel->setObjectName(QStringLiteral("rollPanel"));
  auto* column = new QVBoxLayout(m_rollPanel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_oldLabel = rollLabel(m_rollPanel, "rollOldNumber");
  m_newLabel = rollLabel(m_rollPanel, "rollNewNumber");
  column->addWidget(m_oldLabel);
  column->addWidget(m_newLabel);
  m_rollPanel->hide();

  m_roll = new QPropertyAnimation(m_rollPanel, "pos", this);
  m_roll->setObjectName(QStringLiteral("rollAnimation"));
  m_roll->setDuration(kRollMs);
  // The end of a roll hands over to showNumber, which draws the new text and replays any folded
  // count.
  connect(m_roll, &QPropertyAnimation::finished, this, &XCornerMark::showNumber);
  // These signals show and hide the badge itself; a card holding the badge also connects them to
  // its own show and hide.
  connect(this, &XCornerMark::sigShow, this, &QWidget::show);
  connect(this, &XCornerMark::sigHide, this, &QWidget::hide);

  m_recorder = new XWriteBehaviorRecord();
  m_recorder->bindCtr(this);
}

XCornerMark::~XCornerMark() {
  delete m_recorder;
}

// The results are, for example, -1 → "" (hidden), 7 → "7" and 150 → "99+"; an empty result is what
// numberChanged treats as hidden.
QString XCornerMark::displayText(int number) {
  if (number < 0) return QString();
  if (number > 99) return QStringLiteral("99+");
  return QString::number(number);
}

void XCornerMark::setImageList(const QStringList& images) {
  // The three pictures are for one digit, two digits and over 99 (see showNumber); a list of any
  // other size is ignored and the old list kept.
  if (images.size() != 3) return;
  m_imageList = images;
  setImagePath(images[0]);
}

void XCornerMark::setImagePath(const QString& path) {
  if (path.isEmpty()) return;
  m_imagePath = path;
  setFixedSize(QPixmap(path).size());
  setBackgroundImage(QString());
}

void XCornerMark::SetBtnID(int id) {
  m_recorder->setCtrId(id);
}

void XCornerMark::setBackgroundImage(const QString& state) {
  setStyleSheet(pictureRule("XCornerMark", ";background-color: rgba(255, 255, 255, 0)", m_imagePath, state));
  update();
}

// Handles, in order: hiding, a first showing without a roll, an unchanged text, folding while a
// roll runs, and a roll. For example, a badge showing "5" that gets 12 rolls "5" up to "12".
void XCornerMark::numberChanged(int num) {
  const QString from = m_text;
  const QString to = displayText(num);
  // A negative count hides the badge and leaves the stored number and text as they were.
  if (to.isEmpty()) {
    emit sigHide();
    return;
  }
  // Empty stored text means nothing is shown yet, so the number appears at once with no roll.
  if (from.isEmpty()) {
    m_number = num;
    m_text = to;
    showNumber();
    emit sigShow();
    return;
  }
  // For example, 150 → 200 both read "99+": the count is kept, but nothing rolls or repaints.
  if (from == to) {
    m_number = num;
    return;
  }
  if (m_roll->state() == QAbstractAnimation::Running) {
    // Folded into one: the latest count is handled when the roll ends.
    m_pending = true;
    // Only the last count is kept: with 3 → 4 rolling, 5 then 6 arriving leaves just 6 for the
    // replay.
    m_pendingNumber = num;
    return;
  }
  m_number = num;
  m_text = to;
  startRoll(from, to);
}

void XCornerMark::startRoll(const QString& from, const QString& to) {
  // The painted text is switched off so it does not show under the rolling labels.
  m_drawNumber = false;
  // The panel is twice the badge's height, with the old text in the top half and the new text in
  // the bottom; moving it up by one height brings the new label into view.
  m_rollPanel->setFixedSize(width(), 2 * height());
  m_oldLabel->setText(from);
  m_newLabel->setText(to);
  m_rollPanel->show();
  // Up by one badge height, in the badge's own coordinates, from where the badge is now.
  m_roll->setStartValue(QPoint(0, 0));
  m_roll->setEndValue(QPoint(0, -height()));
  m_roll->start();
}

void XCornerMark::showNumber() {
  m_drawNumber = true;
  m_rollPanel->hide();
  if (m_number < 0) {
    emit sigHide();
  } else if (m_number == 0) {
    // A child of the badge: it goes with the badge.
    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("zeroCountTimer"));
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer] {
      timer->deleteLater();
      emit sigHide();
    });
    timer->start(kZeroShownMs);
  }
  // Without the three pictures the badge keeps the picture it has.
  if (m_imageList.size() == 3) {
    // For example, 7 → picture 0, 42 → picture 1 and 150 → picture 2; setImagePath also resets the
    // stylesheet to its stateless picture.
    const int index = m_number > 99 ? 2 : m_number > 9 ? 1 : 0;
    setImagePath(m_imageList[index]);
  }
  update();
  // The folded count is replayed only after the new text is in place, so it may start the next
  // roll at once.
  if (m_pending) {
    m_pending = false;
    numberChanged(m_pendingNumber);
  }
}

void XCornerMark::mousePressEvent(QMouseEvent* event) {
  clickrules::acceptLeftPress(event);
}

void XCornerMark::mouseReleaseEvent(QMouseEvent* event) {
  // imageClicked is emitted only when clickrules judges the release to complete a click.
  if (clickrules::isClickRelease(this, event)) emit imageClicked();
}

void XCornerMark::enterEvent(QEvent* event) {
  Q_UNUSED(event);
  // Unlike the base, this neither sets the hover flag nor signals while disabled.
  if (isEnabled()) emit enterSignal();
}

void XCornerMark::leaveEvent(QEvent* event) {
  Q_UNUSED(event);
  if (isEnabled()) emit leaveSignal();
}

void XCornerMark::paintEvent(QPaintEvent* event) {
  XBaseStyleWidget::paintEvent(event);
  // The base draws the stylesheet picture first; the text goes on top, except during a roll or for
  // a negative count.
  if (!m_drawNumber || m_number < 0) return;
  QPainter painter(this);
  painter.save();
  QFont font;
  font.setPointSize(kNumberPointSize);
  painter.setFont(font);
  painter.setPen(QColor(255, 255, 255, 255));
  painter.drawText(rect(), Qt::AlignCenter, m_text);
  painter.restore();
}

void XCornerMark::changeEvent(QEvent* event) {
  // Every change event stops here; QDialog's handling of it does not run.
  Q_UNUSED(event);
}

void XCornerMark::resizeEvent(QResizeEvent* event) {
  // sigResize goes out before QDialog's own resize handling, which skips XBaseStyleWidget.
  emit sigResize();
  QDialog::resizeEvent(event);
}

// ---- task card ----

XTaskCard::XTaskCard(const QString& imagePath, QWidget* parent) : XBaseStyleWidget(parent), m_imagePath(imagePath) {
  // An empty path leaves the card's size and stylesheet untouched.
  if (!imagePath.isEmpty()) {
    setFixedSize(QPixmap(imagePath).size());
    setBackgroundImage(QString());
  }
  m_recorder = new XWriteBehaviorRecord();
  m_recorder->bindCtr(this);
  // Hovering the card shows the tooltip picture named by the property "toolTipImg".
  connect(this, &XBaseStyleWidget::enterSignal, this, &XTaskCard::onShowToolTip);
}

XTaskCard::~XTaskCard() {
  delete m_recorder;
}

void XTaskCard::setImagePath(const QString& path) {
  m_imagePath = path;
  setFixedSize(QPixmap(path).size());
  setBackgroundImage(QString());
}

void XTaskCard::SetBtnID(int id) {
  m_recorder->setCtrId(id);
}

void XTaskCard::setBackgroundImage(const QString& state) {
  setStyleSheet(pictureRule("XTaskCard", "", m_imagePath, state));
  update();
}

// Passing nullptr drops the current mark; UniqueConnection keeps repeated calls with the same mark
// from doubling its connections.
void XTaskCard::setCornerMask(XCornerMark* mark, Qt::Alignment side) {
  // The mark the card holds already is kept, not deleted under its new owner.
  if (m_mark && m_mark != mark) {
    m_mark->setParent(nullptr);
    delete m_mark.data();
  }
  m_mark = mark;
  m_side = side;
  if (!mark) return;
  connect(mark, &XBaseStyleWidget::enterSignal, this, &XTaskCard::onShowToolTip, Qt::UniqueConnection);
  mark->move(calcCornerMarkPos(side));
  connect(this, &XTaskCard::sigChangeNumber, mark, &XCornerMark::numberChanged, Qt::UniqueConnection);
  connect(mark, &XCornerMark::sigShow, this, &XTaskCard::updateCornerMark, Qt::UniqueConnection);
  // The card follows its mark, so a count that becomes visible shows the card and a hidden count
  // hides it.
  connect(mark, &XCornerMark::sigShow, this, &QWidget::show, Qt::UniqueConnection);
  connect(mark, &XCornerMark::sigHide, this, &QWidget::hide, Qt::UniqueConnection);
}

void XTaskCard::updateCornerMark() {
  if (m_mark) m_mark->move(calcCornerMarkPos(m_side));
}

// For example, on a 100×60 card with a 20×20 mark and overlap o, the default top-right corner is
// (100-o, o-20), so the mark overlaps the card by o pixels on each side.
QPoint XTaskCard::calcCornerMarkPos(Qt::Alignment side) const {
  if (!m_mark) return QPoint();
  const int W = width(), H = height();
  const int w = m_mark->width(), h = m_mark->height();
  const int o = kCornerOverlap;
  QPoint at(W - o, o - h);  // top right, also for any other side
  if (side.testFlag(Qt::AlignTop) && side.testFlag(Qt::AlignLeft))
    at = QPoint(o - w, o - h);
  else if (side.testFlag(Qt::AlignTop) && side.testFlag(Qt::AlignRight))
    at = QPoint(W - o, o - h);
  else if (side.testFlag(Qt::AlignBottom) && side.testFlag(Qt::AlignLeft))
    at = QPoint(o - w, H - o);
  else if (side.testFlag(Qt::AlignBottom) && side.testFlag(Qt::AlignRight))
    at = QPoint(W - o, H - o);
  // The mark is a top-level tool window, so its position must be global.
  return mapToGlobal(at);
}

// A new tip is made on each enter and deleted on the first leave of either the card or its mark.
void XTaskCard::onShowToolTip() {
  const QString name = property("toolTipImg").toString();
  auto* tip = new XBorderImage(name);
  tip->setObjectName(QStringLiteral("taskCardTip"));
  const QPoint g = mapToGlobal(QPoint(0, 0));
  // The tip is centred under the card: a 120-wide tip under a 100-wide card at global x 300 goes
  // to x 290, kTipGap below the card.
  const QPoint at(g.x() - (tip->width() - width()) / 2, g.y() + height() + kTipGap);
  connect(this, &XBaseStyleWidget::leaveSignal, tip, &QObject::deleteLater);
  if (m_mark) connect(m_mark.data(), &XBaseStyleWidget::leaveSignal, tip, &QObject::deleteLater);
  // A card that goes while hovered takes its tip along.
  connect(this, &QObject::destroyed, tip, &QObject::deleteLater);
  tip->setWindowFlags(tip->windowFlags() | Qt::ToolTip);
  tip->move(at);
  tip->show();
}

void XTaskCard::mousePressEvent(QMouseEvent* event) {
  clickrules::acceptLeftPress(event);
}

void XTaskCard::mouseReleaseEvent(QMouseEvent* event) {
  if (clickrules::isClickRelease(this, event)) emit imageClicked();
}

void XTaskCard::enterEvent(QEvent* event) {
  Q_UNUSED(event);
  if (isEnabled()) emit enterSignal();
}

void XTaskCard::leaveEvent(QEvent* event) {
  Q_UNUSED(event);
  if (isEnabled()) emit leaveSignal();
}

void XTaskCard::paintEvent(QPaintEvent* event) {
  // The mark is a window of its own: it follows the card at every repaint.
  if (m_mark) m_mark->move(calcCornerMarkPos(m_side));
  XBaseStyleWidget::paintEvent(event);
}

void XTaskCard::changeEvent(QEvent* event) {
  // Every change event stops here, as in XCornerMark.
  Q_UNUSED(event);
}
