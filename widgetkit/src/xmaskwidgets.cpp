/*
 * Provides overlay and popup widgets. XMaskQuitDialog is a translucent white veil with a bottom
 * panel holding a question and cancel and confirm picture buttons, which reject or accept it.
 * XMaskWidget is a dark veil the size of the available screen area. XMovableWidget is a frameless
 * window that can be dragged by its top strip. XSystemTipDialog builds on it a tip with an icon, a
 * title, wrapped text and an OK picture button, takes its size from a background picture, shakes
 * on request, and shrinks its background by one pixel while inactive.
 */
#include "widgetkit/xmaskwidgets.h"

#include "widgetkit/widgetkit.h"
#include "widgetkit/ximagebuttons.h"
#include "widgetkit/xshadows.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>

namespace {

const char kCancelPicture[] = ":/images/popup_cancel";
const char kConfirmPicture[] = ":/images/popup_determine";
// Not in the library's bundle: the program that shows the tip supplies them.
const char kMaskTipBackground[] = ":/images/systemprompt_bg";
const char kTipWarning[] = ":/images/systemprompt_warning";

// The content is this much narrower than the tip.
constexpr int kContentInset = 130;

}  // namespace

// ---- quit veil ----

XMaskQuitDialog::XMaskQuitDialog(QWidget* parent) : XBaseStyleWidget(parent) {
  // The veil is deleted once it is closed.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint);
  // An alpha of 153 out of 255 is 60% white.
  setStyleSheet(QStringLiteral(".XMaskQuitDialog{background-color: rgba(255,255,255,153);}"));

  auto* holder = new XBaseStyleWidget(this);
  holder->setObjectName(QStringLiteral("maskQuitHolder"));
  auto* panel = new XBaseStyleWidget(holder);
  panel->setObjectName(QStringLiteral("maskQuitPanel"));
  panel->setStyleSheet(QStringLiteral(".XBaseStyleWidget{background:#FFFFFF}"));
  // The panel keeps a fixed height of 140px.
  panel->setFixedHeight(140);

  m_askLabel = new QLabel(panel);
  m_askLabel->setObjectName(QStringLiteral("maskQuitAsk"));
  m_askLabel->setStyleSheet(QStringLiteral("font-size: 14px;color: #292E33;"));
  m_cancel = new XBorderImage(QLatin1String(kCancelPicture), panel);
  m_cancel->setObjectName(QStringLiteral("maskQuitCancel"));
  m_confirm = new XBorderImage(QLatin1String(kConfirmPicture), panel);
  m_confirm->setObjectName(QStringLiteral("maskQuitConfirm"));

  auto* buttons = new QHBoxLayout();
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(0);
  // Stretches before, between and after the buttons spread them evenly.
  buttons->addStretch();
  buttons->addWidget(m_cancel);
  buttons->addStretch();
  buttons->addWidget(m_confirm);
  buttons->addStretch();

  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(m_askLabel, 0, Qt::AlignHCenter);
  column->addLayout(buttons);
  column->addSpacing(20);

  auto* holderLayout = new QVBoxLayout(holder);
  holderLayout->setContentsMargins(0, 10, 0, 0);
  holderLayout->addWidget(panel);

  auto* own = new QVBoxLayout(this);
  own->setContentsMargins(0, 0, 0, 0);
  // The panel sits at the bottom of the veil.
  own->addWidget(holder, 0, Qt::AlignBottom);

  // The shadow is parented to the holder and drawn around it.
  auto* shadow = new XBorderShadow(holder);
  shadow->setRoundRadius(0);
  shadow->bind(holder);

  // Confirm accepts and cancel rejects.
  connect(m_confirm, &XBorderImage::imageClicked, this, &QDialog::accept);
  connect(m_cancel, &XBorderImage::imageClicked, this, &QDialog::reject);
}

XMaskQuitDialog::~XMaskQuitDialog() = default;

void XMaskQuitDialog::setAskText(const QString& text) {
  m_askLabel->setText(text);
}

// ---- dark veil ----

XMaskWidget::XMaskWidget(QWidget* parent) : XBaseStyleWidget(parent) {
  // The size is taken once, when the veil is built.
  setFixedSize(widgetkit::screenAvailableWidth(), widgetkit::screenAvailableHeight());
  setStyleSheet(QStringLiteral(".XMaskWidget{background-color: rgba(41,46,51,128);}"));
}

XMaskWidget::~XMaskWidget() = default;

void XMaskWidget::setMaskColor(const QColor& color) {
  // HexArgb keeps the alpha; for example QColor(0, 0, 0, 128) gives #80000000.
  setStyleSheet(QStringLiteral(".XMaskWidget{background-color: %1;}").arg(color.name(QColor::HexArgb)));
}

// ---- movable widget ----

XMovableWidget::XMovableWidget(QWidget* parent) : XBaseStyleWidget(parent) {
  // Replaces the window flags rather than adding to them.
  setWindowFlags(Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
}

XMovableWidget::~XMovableWidget() = default;

void XMovableWidget::mousePressEvent(QMouseEvent* event) {
  if (!m_movable) return;
  if (event->button() == Qt::LeftButton) {
    // Only the top strip drags; a press below it leaves everything as it was.
    if (event->pos().y() > m_dragAreaHeight) return;
    m_dragging = true;
  }
  // The offset is also recorded for non-left presses, but only a left press in the strip starts a
  // drag. Example: window at (100, 100), press at global (150, 110), offset (50, 10); a move to
  // (300, 200) puts the window at (250, 190).
  m_dragOffset = event->globalPos() - pos();
}

void XMovableWidget::mouseReleaseEvent(QMouseEvent* event) {
  Q_UNUSED(event);
  if (m_movable) m_dragging = false;
}

void XMovableWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!m_movable || !m_dragging) return;
  // Dragging a maximized window restores it and emits widgetRestore without moving it in that
  // step. Other window states do not move.
  if (windowState() == Qt::WindowMaximized) {
    showNormal();
    emit widgetRestore();
  } else if (windowState() == Qt::WindowNoState) {
    move(event->globalPos() - m_dragOffset);
  }
}

// ---- system tip ----

XSystemTipDialog::XSystemTipDialog(QWidget* parent) : XMovableWidget(parent) {
  // ORed here, so the frameless flag from XMovableWidget is kept.
  setWindowFlags(windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint);

  m_background = new XBorderLabel(QLatin1String(kMaskTipBackground), true, this);
  m_background->setObjectName(QStringLiteral("systemTipBackground"));
  // The background takes its picture's size, and the tip takes the background's size.
  setFixedSize(m_background->size());

  // No parent yet; the layout below gives it one.
  m_warningIcon = new XBorderLabel(QLatin1String(kTipWarning), true);
  m_warningIcon->setObjectName(QStringLiteral("systemTipWarning"));
  // Default title, replaced by setTipTitle.
  m_titleLabel = new QLabel(QString::fromUtf8("系统提示"));
  m_titleLabel->setObjectName(QStringLiteral("systemTipTitle"));
  m_titleLabel->setStyleSheet(QStringLiteral(
      "font-size:18px;font-weight:bold;color:#292E33;letter-spacing:0;text-align:center;line-height:18px;"));
  m_contentLabel = new QLabel();
  m_contentLabel->setObjectName(QStringLiteral("systemTipContent"));
  m_contentLabel->setWordWrap(true);
  // Without its background picture the tip has no width to take the inset from.
  m_contentLabel->setFixedWidth(qMax(0, width() - kContentInset));
  m_contentLabel->setAlignment(Qt::AlignHCenter);
  m_contentLabel->setStyleSheet(
      QStringLiteral("font-size:14px;color:#525C66;letter-spacing:0;text-align:center;line-height:20px;"));
  // The OK button shows no picture until setOkImage is called.
  m_okButton = new XBorderImage(QString());
  m_okButton->setObjectName(QStringLiteral("systemTipOk"));

  auto* column = new QVBoxLayout(m_background);
  column->addWidget(m_warningIcon, 0, Qt::AlignHCenter);
  column->addWidget(m_titleLabel, 0, Qt::AlignHCenter);
  column->addStretch();
  column->addWidget(m_contentLabel, 0, Qt::AlignHCenter);
  column->addStretch();
  column->addSpacing(9);
  column->setSpacing(3);
  column->addWidget(m_okButton, 0, Qt::AlignHCenter);
  column->setContentsMargins(40, 16, 40, 40);

  auto* own = new QVBoxLayout(this);
  own->setContentsMargins(0, 0, 0, 0);
  own->addWidget(m_background);

  const QRect full(0, 0, width(), height());
  const QRect inset(2, 2, width() - 4, height() - 4);
  m_shake = new QPropertyAnimation(m_background, "geometry", this);
  m_shake->setObjectName(QStringLiteral("shakeAnimation"));
  m_shake->setDuration(kShakeMs);
  m_shake->setLoopCount(kShakeLoops);
  // Eleven key points from 0 to 1: even steps use the full rectangle and odd steps the 2px inset,
  // so each loop starts and ends full. The rectangles use the size set at construction.
  for (int step = 0; step <= 10; ++step) m_shake->setKeyValueAt(step / 10.0, step % 2 ? inset : full);

  // Connected before accept, so okButtonClicked is emitted first.
  connect(m_okButton, &XBorderImage::imageClicked, this, &XSystemTipDialog::okButtonClicked);
  connect(m_okButton, &XBorderImage::imageClicked, this, &QDialog::accept);
  connect(this, &XModalShakeDialog::ncActive, this, &XSystemTipDialog::ncActiveSlot);
}

XSystemTipDialog::~XSystemTipDialog() = default;

void XSystemTipDialog::setTipTitle(const QString& title) {
  m_titleLabel->setText(title);
}

void XSystemTipDialog::setTipContent(const QString& content) {
  m_contentLabel->setText(content);
}

void XSystemTipDialog::setOkImage(const QString& imageName) {
  m_okButton->setImagePath(imageName);
}

void XSystemTipDialog::setBoxType(BoxType type) {
  // Only the warning type changes anything, and it applies the warning picture again.
  if (type == BoxWarning) m_warningIcon->setImagePath(QLatin1String(kTipWarning), true);
}

void XSystemTipDialog::setChangeMargin(int margin) {
  m_changeMargin = margin;
  // These are the margins of the tip's own layout around the background.
  layout()->setContentsMargins(margin, margin, margin, margin);
}

void XSystemTipDialog::startMutexEffect() {
  // A shake already running keeps going instead of starting over.
  if (m_shake->state() != QAbstractAnimation::Running) m_shake->start();
}

void XSystemTipDialog::ncActiveSlot(bool bActive) {
  if (!layout()) return;
  // Active shows the full background; inactive insets it by 1px on every side.
  m_background->setGeometry(bActive ? QRect(0, 0, width(), height()) : QRect(1, 1, width() - 2, height() - 2));
}
