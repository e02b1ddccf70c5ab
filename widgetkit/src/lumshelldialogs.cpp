/*
 * A frameless dialog base that can be dragged by the points its isMovablePos accepts, and kept
 * inside the primary screen while dragged. A tip dialog built on it has a title bar, a close
 * button and a container for one content widget. The close button rejects the dialog, and
 * rejection emits dlgDestroy with the function name. A translucent background, a border shadow and
 * a drawn window shape give it round corners. ncActiveSlot nudges the margin or the size of a
 * modal dialog by one pixel while it is inactive.
 */
#include "widgetkit/lumshelldialogs.h"

#include "functioninuse.h"
#include "widgetkit/lumshellhelper.h"
#include "widgetkit/xpushbutton.h"
#include "widgetkit/xshadows.h"
#include "widgetkit/xwindowshape.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopWidget>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// The tip dialog's layout margin, also the fallback of margin(); it matches XBorderShadow's
// default shadow width of 10.
constexpr int kDefaultMargin = 10;
constexpr int kTitleBarHeight = 40;

}  // namespace

// ---- base frame ----

LumShellBaseDlg::LumShellBaseDlg(QWidget* parent) : XModalShakeDialog(parent) {
  // This replaces every window flag; the tip dialog later adds Qt::Tool to these.
  setWindowFlags(Qt::FramelessWindowHint);
  setAttribute(Qt::WA_NoSystemBackground);
}

void LumShellBaseDlg::setContentWidget(QWidget* widget) {
  Q_UNUSED(widget);
}

bool LumShellBaseDlg::isMovablePos(QPoint pos) const {
  Q_UNUSED(pos);
  // No point is movable here, so a press on the base frame never starts a drag.
  return false;
}

void LumShellBaseDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && isMovablePos(event->pos())) {
    m_dragOrigin = event->globalPos();
    m_dragging = true;
  }
  QDialog::mousePressEvent(event);
}

void LumShellBaseDlg::mouseMoveEvent(QMouseEvent* event) {
  if (!m_dragging) return;
  m_dragPosition = event->globalPos();
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect s = screen ? screen->geometry() : QRect();
  const QRect g = geometry();
  QPoint target = pos() + m_dragPosition - m_dragOrigin;
  // Each axis is clamped into the primary screen: on a 1920-pixel-wide screen, a 450-pixel-wide
  // dialog dragged to x 1500 stops at x 1470, and one dragged left of 0 stops at 0.
  if (target.x() < 0) target.setX(0);
  if (s.width() < g.width() + target.x()) target.setX(s.width() - g.width());
  if (target.y() < 0) target.setY(0);
  if (s.height() < g.height() + target.y()) target.setY(s.height() - g.height());
  move(target);
  // The new position becomes the next move's origin, so each move adds only the step since the
  // last one.
  m_dragOrigin = m_dragPosition;
}

void LumShellBaseDlg::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_dragging = false;
  QDialog::mouseReleaseEvent(event);
}

// ---- tip dialog ----

LumShellTipDlg::LumShellTipDlg(QWidget* parent) : LumShellBaseDlg(parent) {
  // The style sheet's selector names this object, so it styles the dialog only under this name.
  if (objectName().isEmpty()) setObjectName(QStringLiteral("lumShellTipDlg"));
  resize(618, 350);
  setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
  setStyleSheet(QStringLiteral("QWidget#lumShellTipDlg\n{\n\tborder-radius: 15px;\n\tbackground-color: #F8F8F8;\n}"));

  verticalLayout = new QVBoxLayout(this);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setSpacing(0);
  verticalLayout->setContentsMargins(kDefaultMargin, kDefaultMargin, kDefaultMargin, kDefaultMargin);

  titleBarWidget = new QWidget(this);
  titleBarWidget->setObjectName(QStringLiteral("titleBarWidget"));
  titleBarWidget->setStyleSheet(QString());
  horizontalLayout = new QHBoxLayout(titleBarWidget);
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  horizontalLayout->setSpacing(6);
  horizontalLayout->setContentsMargins(16, 0, -1, 0);
  titleLeftTextLabel = new QLabel(titleBarWidget);
  titleLeftTextLabel->setObjectName(QStringLiteral("titleLeftTextLabel"));
  titleLeftTextLabel->setText(QStringLiteral("TextLabel"));
  horizontalLayout->addWidget(titleLeftTextLabel);
  horizontalSpacer = new QSpacerItem(148, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
  horizontalLayout->addItem(horizontalSpacer);
  titleCenterTextLabel = new QLabel(titleBarWidget);
  titleCenterTextLabel->setObjectName(QStringLiteral("titleCenterTextLabel"));
  horizontalLayout->addWidget(titleCenterTextLabel);
  horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
  horizontalLayout->addItem(horizontalSpacer_2);
  widget_3 = new QWidget(titleBarWidget);
  widget_3->setObjectName(QStringLiteral("widget_3"));
  widget_3->setStyleSheet(QString());
  horizontalLayout_2 = new QHBoxLayout(widget_3);
  horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
  horizontalLayout_2->setSpacing(6);
  horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
  minBtn = new XPushButton(widget_3);
  minBtn->setObjectName(QStringLiteral("minBtn"));
  horizontalLayout_2->addWidget(minBtn);
  maxBtn = new XPushButton(widget_3);
  maxBtn->setObjectName(QStringLiteral("maxBtn"));
  horizontalLayout_2->addWidget(maxBtn);
  closeBtn = new XPushButton(widget_3);
  closeBtn->setObjectName(QStringLiteral("closeBtn"));
  horizontalLayout_2->addWidget(closeBtn);
  horizontalLayout->addWidget(widget_3);

  containerWidget = new QWidget(this);
  containerWidget->setObjectName(QStringLiteral("containerWidget"));
  containerWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  containerWidget->setStyleSheet(QString());
  containerLayout = new QVBoxLayout(containerWidget);
  containerLayout->setObjectName(QStringLiteral("containerLayout"));
  containerLayout->setSpacing(0);
  containerLayout->setContentsMargins(0, 0, 0, 0);
  verticalLayout->addWidget(titleBarWidget);
  verticalLayout->addWidget(containerWidget);

  setWindowTitle(QCoreApplication::translate("lumShellTipDlg", "LumShellBaseTipDlg"));

  // Qt::Tool is added to the frameless flag set earlier, not put in its place.
  setWindowFlags(windowFlags() | Qt::Tool);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_Mapped);
  // The round corners and the shadow band: uncomposed, the window ends where they fade.
  XDrawnShape::follow(this);

  // The close button rejects the dialog; the rejected connection at the end then emits dlgDestroy.
  connect(closeBtn, &QPushButton::released, this, &QDialog::reject);

  LumShellHelper::setCssType(closeBtn, QStringLiteral("trans"));
  LumShellHelper::setCssType(titleBarWidget, QStringLiteral("tipdlg_title"));
  LumShellHelper::setCssType(containerWidget, QStringLiteral("tipdlg_container"));
  LumShellHelper::setCssType(titleCenterTextLabel, QStringLiteral("titleCenterTextLabel"));
  LumShellHelper::setCssType(titleLeftTextLabel, QStringLiteral("titleLeftTextLabel"));

  titleBarWidget->setFixedHeight(kTitleBarHeight);
  closeBtn->show();
  minBtn->hide();
  maxBtn->hide();
  titleCenterTextLabel->hide();
  // This final size replaces the 618 x 350 set at the start.
  resize(450, 242);

  // The shadow is a child of the dialog and paints its band in the dialog's border, where the
  // 10-pixel margin leaves room for it.
  auto* shadow = new XBorderShadow(this);
  shadow->bind(this);

  closeBtn->SetBtnID(2);
  minBtn->SetBtnID(3);
  maxBtn->SetBtnID(4);

  // The margin remembered here, 10, is what ncActiveSlot restores and shrinks.
  m_rememberedMargin = verticalLayout->contentsMargins().left();

  connect(this, &QDialog::rejected, this, &LumShellTipDlg::dlgDestroySlot);
}

void LumShellTipDlg::setTitleName(const QString& name) {
  titleLeftTextLabel->setText(name);
}

int LumShellTipDlg::margin() const {
  return verticalLayout ? verticalLayout->contentsMargins().left() : kDefaultMargin;
}

void LumShellTipDlg::setMargin(int margin) {
  if (verticalLayout) verticalLayout->setContentsMargins(margin, margin, margin, margin);
}

void LumShellTipDlg::updateMainMargin() {
  m_rememberedMargin = margin();
}

void LumShellTipDlg::setWidgetSize(const QSize& size) {
  // ncActiveSlot resizes to this size when the remembered margin is zero or less.
  m_widgetSize = size;
  resize(size);
}

void LumShellTipDlg::setContentWidget(QWidget* widget) {
  if (widget == m_contentWidget) return;
  if (m_contentWidget) {
    // The old widget is hidden and taken out of the layout but stays a child of the dialog, so it
    // goes with the dialog unless moved elsewhere.
    m_contentWidget->hide();
    containerLayout->removeWidget(m_contentWidget);
  }
  m_contentWidget = widget;
  if (widget) {
    // It ends up a child of the container, since adding it to the container's layout reparents it
    // again.
    widget->setParent(this);
    containerLayout->addWidget(widget);
  }
}

void LumShellTipDlg::startMutexEffect() {
  // The title text serves as the function name, and the warning is parented to this dialog's
  // parent.
  showFunctionInUseWarning(parentWidget(), titleLeftTextLabel->text());
}

void LumShellTipDlg::closeEvent(QCloseEvent* event) {
  Q_UNUSED(event);
  emit dlgClose();
}

void LumShellTipDlg::ncActiveSlot(bool bActive) {
  if (!isModal()) return;
  if (m_rememberedMargin > 0 && verticalLayout) {
    // With a remembered margin of 10, an inactive modal dialog gets 9 on each side and an active
    // one gets 10 again.
    const int m = bActive ? m_rememberedMargin : m_rememberedMargin - 1;
    verticalLayout->setContentsMargins(m, m, m, m);
  } else if (m_rememberedMargin <= 0) {
    // With no positive margin, the size grows by one pixel each way instead, starting from the
    // size setWidgetSize stored.
    resize(bActive ? m_widgetSize : m_widgetSize + QSize(1, 1));
  }
}

void LumShellTipDlg::dlgDestroySlot() {
  emit dlgDestroy(m_functionName);
}
