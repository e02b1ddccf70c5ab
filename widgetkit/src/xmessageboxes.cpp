/*
 * Builds two frameless, application-modal confirmation boxes that delete themselves on close.
 * XMessageBox shows a message with OK and cancel buttons and only emits signals on clicks, leaving
 * closing to its owner; XInputMessageBox keeps its OK button disabled until the typed text exactly
 * matches m_rightText. Both put their content on a fixed-size inner panel sized through the
 * screen-ratio helpers. setShadowWindow places a box inside a CShadeWidget, and the box's
 * destructor then removes that shade.
 */
#include "widgetkit/xmessageboxes.h"

#include "widgetkit/lumshellhelper.h"
#include "widgetkit/widgetkit.h"
#include "widgetkit/ximagebuttons.h"
#include "widgetkit/xshadows.h"

#include <QBoxLayout>
#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLineEdit>

namespace {

QSize R(int width, int height) {
  return widgetkit::ratioScale(width, height);
}

int s(int value) {
  return widgetkit::smallRatioScale(value);
}

const char kBackLoginStyle[] =
    "QPushButton{border-image: url(:/png/backlogin_normal)}QPushButton:hover{border-image:url(:/png/backlogin_hover)} "
    "QPushButton:pressed{border-image:url(:/png/backlogin_active)}";
const char kGoOnStyle[] =
    "QPushButton{border-image: url(:/png/goon_normal)}QPushButton:hover{border-image:url(:/png/goon_hover)} "
    "QPushButton:pressed{border-image:url(:/png/goon_active)}";

// The panel that carries a box's content inside the 10-pixel band its shadow is drawn in.
QWidget* addPanel(QWidget* box, const QSize& size) {
  auto* outer = new QVBoxLayout(box);
  outer->setSpacing(0);
  outer->setContentsMargins(10, 10, 10, 10);
  auto* panel = new QWidget(box);
  panel->setFixedSize(size);
  outer->addWidget(panel);
  return panel;
}

// The offset is horizontal only, since the vertical one is fixed at 0. Setting the effect
// replaces, and so deletes, any graphics effect the widget already had, because a widget holds one
// at a time.
void addDropShadow(QWidget* box, int offset, int blur) {
  auto* effect = new QGraphicsDropShadowEffect(box);
  effect->setOffset(offset, 0);
  effect->setColor(Qt::gray);
  effect->setBlurRadius(blur);
  box->setGraphicsEffect(effect);
}

// The shade lives in the box's parent and shows the box in front of it.
CShadeWidget* showOverShade(QWidget* box, QRect rect) {
  auto* shade = new CShadeWidget(box->parentWidget());
  // Show reparents the box into the shade's frame, so from here on the box's parentWidget is that
  // frame rather than its original parent.
  shade->Show(rect, box, QSize());
  return shade;
}

// The whole style file, up to a NUL byte, when it opens.
bool readStyleFile(const QString& path, QString* css) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  QByteArray bytes = file.readAll();
  const int nul = bytes.indexOf('\0');
  if (nul >= 0) bytes.truncate(nul);
  *css = QString::fromUtf8(bytes);
  return true;
}

}  // namespace

// ---- message box ----

XMessageBox::XMessageBox(QWidget* parent) : XBaseStyleWidget(parent) {
  setObjectName(QStringLiteral("XMessageBox_IDNAME"));
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_TranslucentBackground);
  setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint);
  // While the box shows, input to every other window of the program is blocked.
  setWindowModality(Qt::ApplicationModal);
  setFixedSize(R(380, 244));

  // In design units the panel is the box minus the 10-pixel band on each side: 380 − 20 = 360 and
  // 244 − 20 = 224.
  QWidget* panel = addPanel(this, R(360, 224));
  LumShellHelper::setCssType(panel, QStringLiteral("MessageBox_subWidget_CSSTYPE"));

  m_messageLabel = new QLabel(panel);
  m_messageLabel->setObjectName(QStringLiteral("MessageBox_text"));
  m_messageLabel->setMinimumWidth(s(280));
  m_messageLabel->setStyleSheet(QStringLiteral("font-size:%1px;color:rgb(51,51,51);").arg(s(18)));
  m_messageLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  m_messageLabel->setWordWrap(true);

  m_okButton = new XImageButton(QString(), panel);
  LumShellHelper::setCssType(m_okButton, QStringLiteral("MessageBox_okButton_CSSTYPE"));
  m_okButton->setObjectName(QStringLiteral("MessageBox_okButton_IDNAME"));
  m_okButton->setFixedSize(R(130, 44));
  m_okButton->setAttribute(Qt::WA_TranslucentBackground);
  m_okButton->setText(QStringLiteral("确定"));

  m_cancelButton = new XImageButton(QString(), panel);
  m_cancelButton->setFixedSize(R(130, 44));
  m_cancelButton->setText(QStringLiteral("取消"));
  LumShellHelper::setCssType(m_cancelButton, QStringLiteral("MessageBox_cancleButton_CSSTYPE"));
  m_cancelButton->setAttribute(Qt::WA_TranslucentBackground);

  // Cancel is added before OK, so it sits on the left; when setBoxType hides it, OK stands alone
  // in the row.
  m_buttonRow = new QHBoxLayout();
  m_buttonRow->setSpacing(s(20));
  m_buttonRow->addWidget(m_cancelButton);
  m_buttonRow->addWidget(m_okButton);
  // Kept as a member because setError later changes its margins and appends to it.
  m_column = new QVBoxLayout();
  m_column->setContentsMargins(s(40), s(40), s(40), s(40));
  m_column->setSpacing(s(40));
  m_column->addSpacing(s(20));
  m_column->addWidget(m_messageLabel);
  m_column->addLayout(m_buttonRow);
  panel->setLayout(m_column);

  // The box stays open: its owner decides what a button means.
  connect(m_okButton, &QPushButton::clicked, this, &XMessageBox::sigClose);
  connect(m_cancelButton, &QPushButton::clicked, this, &XMessageBox::sigCancle);

  QString css;
  if (readStyleFile(widgetkit::instance()->generateFileUrl(QStringLiteral("XMessageBox.qss")), &css))
    setStyleSheet(css);
}

// After setShadowWindow the box sits inside the shade's frame, so the shade is deleted later
// rather than at once while the box, its descendant, is still being destroyed.
XMessageBox::~XMessageBox() {
  if (m_shade) m_shade->deleteLater();
}

void XMessageBox::setText(const QString& text) {
  m_messageLabel->setText(text);
}

void XMessageBox::setOkText(const QString& text) {
  m_okButton->setText(text);
}

void XMessageBox::setCancleText(const QString& text) {
  m_cancelButton->setText(text);
}

// Only the values 0 and 1 hide the cancel button; any other type leaves it as it is, and nothing
// here shows it again.
void XMessageBox::setBoxType(Enum_Box_Type type) {
  if (type == 0 || type == 1) m_cancelButton->hide();
}

void XMessageBox::setEffect(int offset, int blur) {
  addDropShadow(this, offset, blur);
}

// Each call creates another red label and appends it below the buttons. The new margins are fixed
// pixels rather than scaled ones and push the message and buttons down. Adding the label to the
// panel's layout reparents it from the box to the panel.
void XMessageBox::setError(QString text) {
  m_errorLabel = new QLabel(this);
  m_errorLabel->setObjectName(QStringLiteral("MessageBox_error"));
  m_errorLabel->setStyleSheet(QStringLiteral("font-size:16px;color:rgb(255, 99, 99);line-height:28px;"));
  m_errorLabel->setAlignment(Qt::AlignCenter);
  m_errorLabel->setText(text);
  m_column->setContentsMargins(0, 170, 0, 40);
  m_column->addWidget(m_errorLabel);
  m_errorLabel->show();
}

void XMessageBox::setBackLogin() {
  m_cancelButton->hide();
  m_okButton->setStyleSheet(QLatin1String(kBackLoginStyle));
}

// Both buttons stay: cancel takes the back-to-login images and OK the go-on images, each replacing
// that button's own style sheet.
void XMessageBox::setLiveRoomLogin() {
  m_cancelButton->setStyleSheet(QLatin1String(kBackLoginStyle));
  m_okButton->setStyleSheet(QLatin1String(kGoOnStyle));
}

// The shade's frame takes the box as a child of the same size, so the box stops being a window.
// showEvent then computes a zero offset and leaves it at the frame's origin.
void XMessageBox::setShadowWindow(QRect rect) {
  m_shade = showOverShade(this, rect);
}

void XMessageBox::showEvent(QShowEvent* event) {
  // Not the dialog base's placement: the box centres itself on its parent.
  Q_UNUSED(event);
  QWidget* parent = parentWidget();
  if (!parent) return;
  // A parent of 800×600 and a box of 380×244 give an offset of (210, 178); integer division rounds
  // odd differences down.
  const QPoint offset((parent->width() - width()) / 2, (parent->height() - height()) / 2);
  // As a window the box is placed in screen coordinates, over wherever its parent is; placed inside a
  // shade it sits in its parent's coordinates.
  move(isWindow() ? parent->mapToGlobal(QPoint(0, 0)) + offset : offset);
}

// ---- type-to-confirm box ----

XInputMessageBox::XInputMessageBox(QWidget* parent) : XBaseStyleWidget(parent) {
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_TranslucentBackground);
  setWindowModality(Qt::ApplicationModal);
  setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint);
  setFixedSize(R(420, 311));

  QWidget* panel = addPanel(this, R(400, 291));
  panel->setObjectName(QStringLiteral("InputMessageBox_panel"));
  // The panel's own sheet makes the white rounded card, while the 10-pixel band around it stays
  // translucent.
  panel->setStyleSheet(QStringLiteral("background: rgba(255,255,255,1);border-radius:%1px;").arg(s(36)));

  m_lineEdit = new QLineEdit(panel);
  m_lineEdit->setFixedSize(R(320, 44));
  m_lineEdit->setStyleSheet(
      QStringLiteral("QLineEdit{border:%1px solid rgba(226,226,226,1);font-size:%2px;padding-left:%3px;color:#333333}")
          .arg(s(1))
          .arg(s(14))
          .arg(s(14)));

  m_titleLabel = new QLabel(panel);
  m_titleLabel->setObjectName(QStringLiteral("InputMessageBox_title"));
  m_titleLabel->setStyleSheet(QStringLiteral("font-size:%1px;color:rgba(51, 51, 51, 1);").arg(s(22)));
  m_addTextLabel = new QLabel(panel);
  m_addTextLabel->setObjectName(QStringLiteral("InputMessageBox_addText"));
  m_addTextLabel->setStyleSheet(QStringLiteral("font-size:%1px;color:rgba(102,102,102,1);").arg(s(18)));
  // Hidden until onTextChanged meets non-empty text that does not match; setErrorText replaces
  // this default message.
  m_errorLabel = new QLabel(QStringLiteral("输入错误，请重新验证"), panel);
  m_errorLabel->setObjectName(QStringLiteral("InputMessageBox_error"));
  m_errorLabel->setStyleSheet(
      QStringLiteral("font-size:%1px;color:rgba(255,107,97,1);padding-left:%2px").arg(s(14)).arg(s(14)));
  m_errorLabel->hide();

  m_cancelButton = new XImageButton(QStringLiteral("/button_qx"), panel);
  m_cancelButton->setObjectName(QStringLiteral("InputMessageBox_cancel"));
  m_okButton = new XImageButton(QStringLiteral("/button_qd"), panel);
  m_okButton->setObjectName(QStringLiteral("InputMessageBox_ok"));
  // OK starts disabled; only a match in onTextChanged, or onLineFinish, enables it.
  m_okButton->setEnabled(false);

  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(s(40), s(32), s(40), s(40));
  column->setSpacing(0);
  auto* titleRow = new QHBoxLayout();
  titleRow->setContentsMargins(0, 0, 0, 0);
  titleRow->setSpacing(0);
  titleRow->addWidget(m_titleLabel);
  titleRow->addStretch();
  column->addLayout(titleRow);
  column->addSpacing(s(20));
  column->addWidget(m_addTextLabel);
  column->addSpacing(s(24));
  column->addWidget(m_lineEdit);
  // The stretches around the error label absorb the spare height, so showing or hiding the error
  // moves neither the line edit above it nor the buttons at the bottom.
  column->addStretch();
  column->addWidget(m_errorLabel);
  column->addStretch();
  auto* buttonRow = new QHBoxLayout();
  buttonRow->setContentsMargins(0, 0, 0, 0);
  buttonRow->setSpacing(0);
  buttonRow->addWidget(m_cancelButton);
  buttonRow->addStretch();
  buttonRow->addWidget(m_okButton);
  column->addLayout(buttonRow);

  // released fires on any release after a press, even with the pointer moved off the button,
  // unlike clicked.
  connect(m_okButton, &QPushButton::released, this, &XInputMessageBox::onOkbtnSlot);
  connect(m_cancelButton, &QPushButton::released, this, &XInputMessageBox::cancelSignal);
  // textChanged fires for typing and for programmatic setText alike, so the OK state follows every
  // change.
  connect(m_lineEdit, &QLineEdit::textChanged, this, &XInputMessageBox::onTextChanged);
}

XInputMessageBox::~XInputMessageBox() {
  if (m_shade) m_shade->deleteLater();
}

void XInputMessageBox::setTitle(QString text) {
  m_titleLabel->setText(text);
}

void XInputMessageBox::setAddText(QString text) {
  m_addTextLabel->setText(text);
}

void XInputMessageBox::setErrorText(QString text) {
  m_errorLabel->setText(text);
}

void XInputMessageBox::setImagePath(const QString& cancelImage, const QString& okImage) {
  m_cancelButton->setImagePath(cancelImage);
  m_okButton->setImagePath(okImage);
}

void XInputMessageBox::setShadowWindow(QRect rect) {
  m_shade = showOverShade(this, rect);
}

void XInputMessageBox::onOkbtnSlot() {
  emit rightSignal();
}

void XInputMessageBox::onLineFinish() {
  m_okButton->setEnabled(true);
}

// The passed text is ignored; the edit's current text is compared exactly with m_rightText. With
// "abc" as m_rightText, "ab" shows the error and disables OK, "abc" hides it and enables OK, and
// clearing the field hides the error while OK stays disabled.
void XInputMessageBox::onTextChanged(QString text) {
  Q_UNUSED(text);
  if (m_lineEdit->text() == m_rightText) {
    m_errorLabel->hide();
    m_okButton->setEnabled(true);
    return;
  }
  m_errorLabel->setVisible(!m_lineEdit->text().isEmpty());
  m_okButton->setEnabled(false);
}

void XInputMessageBox::setEffect(int offset, int effect) {
  addDropShadow(this, offset, effect);
}

void XInputMessageBox::showEvent(QShowEvent* event) {
  // Not the dialog base's placement: the box stays where its owner put it.
  Q_UNUSED(event);
  // Rebuilt on every show from m_rightText, so that text must be set before the box is shown to
  // appear in the hint.
  m_lineEdit->setPlaceholderText(QStringLiteral("请输入\"%1\"验证操作").arg(m_rightText));
}
