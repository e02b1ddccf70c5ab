/*
 * Builds a fixed-size, always-on-top tip dialog on the LumShellTipDlg frame. A hidden middle
 * title, a word-wrapped message and an OK and a Cancel button are stacked in containerLayout. The
 * dialog's result is the code stored on whichever button was clicked. Callers set it up with
 * setButton, setButtonText, setButtonCode and the text setters before exec; showBox wraps that
 * sequence, and the message and warning variants only choose the title. Links in either label go
 * through openLink, which accepts only http and https URLs with a host.
 */
#include "widgetkit/lumshellmessagetipdlg.h"

#include "functioninuse.h"
#include "platform/maskedtext.h"
#include "platform/process.h"
#include "widgetkit/lumshellhelper.h"
#include "widgetkit/xpushbutton.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Dynamic property name under which setButtonCode stores a button's result code; returnCode reads
// it back.
const char kReturnCode[] = "retCode";

// Returns the code stored on the button, or fallback when none was ever set: OK gives 1 unless
// setButtonCode gave it another code.
int returnCode(const QPushButton* button, int fallback) {
  const QVariant code = button->property(kReturnCode);
  return code.isValid() ? code.toInt() : fallback;
}

// Creates a centred label whose activated links are passed to openLink. The connection uses the
// label as its context, so the handler goes away with the label. cssType is applied through
// LumShellHelper::setCssType.
QLabel* messageLabel(QWidget* parent, const QString& cssType) {
  auto* label = new QLabel(parent);
  label->setAlignment(Qt::AlignCenter);
  // Links go through openLink, never straight to the desktop's URL handler.
  label->setOpenExternalLinks(false);
  // Only link interaction is enabled: text cannot be selected, but links respond to both mouse and
  // keyboard.
  label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  QObject::connect(label, &QLabel::linkActivated, label,
                   [](const QString& link) { LumShellMessageTipDlg::openLink(QUrl(link)); });
  LumShellHelper::setCssType(label, cssType);
  return label;
}

// Re-applies the style sheet after a CSS_Type change.
void repolish(QWidget* widget) {
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

}  // namespace

// Each row is a QHBoxLayout appended to the base class's containerLayout, so the rows stack top to
// bottom in the order added: middle title, message, buttons.
LumShellMessageTipDlg::LumShellMessageTipDlg(QWidget* parent) : LumShellTipDlg(parent) {
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  // The title stays hidden until SetTitleText gives it text.
  titleLeftTextLabel->hide();

  auto* midRow = new QHBoxLayout();
  midRow->setContentsMargins(0, 0, 0, 20);
  midRow->setAlignment(Qt::AlignCenter);
  m_midTitleLabel = messageLabel(this, QStringLiteral("tipdlg_mid_title"));
  m_midTitleLabel->setObjectName(QStringLiteral("midTitleLabel"));
  m_midTitleLabel->setWordWrap(false);
  // Hidden until SetMidTitleText is called, so an unused mid title takes no space in its row.
  m_midTitleLabel->hide();
  midRow->addWidget(m_midTitleLabel);
  containerLayout->addLayout(midRow);

  auto* messageRow = new QHBoxLayout();
  messageRow->setAlignment(Qt::AlignCenter);
  messageRow->setContentsMargins(0, 0, 0, 25);
  m_messageLabel = messageLabel(this, QStringLiteral("msg_dlg_text"));
  m_messageLabel->setObjectName(QStringLiteral("messageLabel"));
  m_messageLabel->setWordWrap(true);
  messageRow->addWidget(m_messageLabel);
  containerLayout->addLayout(messageRow);

  auto* buttonRow = new QHBoxLayout();
  buttonRow->setContentsMargins(0, 0, 0, 20);
  buttonRow->setSpacing(10);
  // A stretch on each side keeps the buttons centred, even when setButton hides one of them.
  buttonRow->addStretch();
  m_okButton = new QPushButton(this);
  m_okButton->setObjectName(QStringLiteral("okButton"));
  LumShellHelper::setCssType(m_okButton, QStringLiteral("msg_dlg_OK"));
  m_okButton->setFixedSize(90, 30);
  buttonRow->addWidget(m_okButton);
  m_cancelButton = new QPushButton(this);
  m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
  LumShellHelper::setCssType(m_cancelButton, QStringLiteral("msg_dlg_Cancel"));
  m_cancelButton->setFixedSize(90, 30);
  buttonRow->addWidget(m_cancelButton);
  buttonRow->addStretch();
  containerLayout->addLayout(buttonRow);

  // OK ends exec with its stored code or 1, and Cancel with its stored code or 0. The title-bar
  // close button rejects, which returns QDialog::Rejected (0).
  connect(m_okButton, &QPushButton::clicked, this, [this] { done(returnCode(m_okButton, 1)); });
  connect(m_cancelButton, &QPushButton::clicked, this, [this] { done(returnCode(m_cancelButton, 0)); });
  connect(closeBtn, &QPushButton::clicked, this, &QDialog::reject);

  setFixedSize(350, 220);
}

// Answers false for every point, so no part of the dialog counts as movable.
bool LumShellMessageTipDlg::isMovablePos(QPoint pos) const {
  Q_UNUSED(pos);
  return false;
}

void LumShellMessageTipDlg::SetTitleText(const QString& text) {
  qInfo().noquote() << "[widgetkit] messagetipdlg" << __LINE__ << "messageBox title:" << text;
  titleLeftTextLabel->setText(text);
  titleLeftTextLabel->show();
}

// A mid title also switches the title bar to the msg_title_bar type. repolish is needed because an
// already polished widget keeps its old style-sheet rules until it is polished again.
void LumShellMessageTipDlg::SetMidTitleText(const QString& text) {
  m_midTitleLabel->setText(text);
  m_midTitleLabel->show();
  LumShellHelper::setCssType(titleBarWidget, QStringLiteral("msg_title_bar"));
  repolish(titleBarWidget);
}

void LumShellMessageTipDlg::setMessage(const QString& text) {
  qInfo().noquote() << "[widgetkit] messagetipdlg" << __LINE__ << "messageBox content:" << text;
  m_messageLabel->setText(text);
}

void LumShellMessageTipDlg::setMessageAlignment(Qt::Alignment alignment) {
  m_messageLabel->setAlignment(alignment);
}

void LumShellMessageTipDlg::setMessageWidth(int width) {
  m_messageLabel->setFixedWidth(width);
}

// Every flag missing from buttons hides its button, so each call sets the whole visible set. For
// example, OkButton alone hides close, min, max and Cancel.
void LumShellMessageTipDlg::setButton(QFlags<ButtonFlag> buttons) {
  closeBtn->setVisible(buttons.testFlag(CloseButton));
  minBtn->setVisible(buttons.testFlag(MinButton));
  maxBtn->setVisible(buttons.testFlag(MaxButton));
  m_okButton->setVisible(buttons.testFlag(OkButton));
  m_cancelButton->setVisible(buttons.testFlag(CancelButton));
}

// The text goes to every button named in buttons, so OkButton | CancelButton gives both the same
// text.
void LumShellMessageTipDlg::setButtonText(QFlags<ButtonFlag> buttons, const QString& text) {
  if (buttons.testFlag(OkButton)) m_okButton->setText(text);
  if (buttons.testFlag(CancelButton)) m_cancelButton->setText(text);
}

void LumShellMessageTipDlg::setButtonCode(QFlags<ButtonFlag> buttons, int code) {
  if (buttons.testFlag(OkButton)) m_okButton->setProperty(kReturnCode, code);
  if (buttons.testFlag(CancelButton)) m_cancelButton->setProperty(kReturnCode, code);
}

// The dialog is modal and lives on the stack. exec blocks until a button closes it, then returns
// OK's code 1, Cancel's cancelCode, or 0 from the close button. The int buttons is read as
// ButtonFlag bits. An empty okText or cancelText falls back to a fixed default label.
int LumShellMessageTipDlg::showBox(QWidget* parent, const QString& title, const QString& message, int buttons,
                                   const QString& okText, const QString& cancelText, int cancelCode) {
  qInfo().noquote() << "[widgetkit] messagetipdlg" << __LINE__ << "messageBox content:" << message;
  LumShellMessageTipDlg dialog(parent);
  dialog.setButton(QFlags<ButtonFlag>(buttons));
  dialog.setButtonText(OkButton, okText.isEmpty() ? QStringLiteral("确定") : okText);
  dialog.setButtonText(CancelButton, cancelText.isEmpty() ? QStringLiteral("取消") : cancelText);
  // Only Cancel gets an explicit code; OK keeps the fallback 1 from returnCode.
  dialog.setButtonCode(CancelButton, cancelCode);
  dialog.SetTitleText(title);
  dialog.setMessage(message);
  return dialog.exec();
}

int LumShellMessageTipDlg::showMessageBox(QWidget* parent, const QString& message, int buttons,
                                          const QString& okText, const QString& cancelText, int cancelCode) {
  return showBox(parent, QStringLiteral("提示"), message, buttons, okText, cancelText, cancelCode);
}

// Differs from showMessageBox only in its fixed title.
int LumShellMessageTipDlg::showWarningBox(QWidget* parent, const QString& message, int buttons,
                                          const QString& okText, const QString& cancelText, int cancelCode) {
  return showBox(parent, QStringLiteral("错误"), message, buttons, okText, cancelText, cancelCode);
}

bool LumShellMessageTipDlg::openLink(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
      url.host().isEmpty()) {
    qWarning().noquote() << "[widgetkit] messagetipdlg: link not opened, only http and https addresses are:"
                         << platform::maskedForLog(url.toString());
    return false;
  }
  // The desktop's opener, started as every program here is: with none of this process's descriptors,
  // which Qt's own detached start (under QDesktopServices) passes on.
  return platform::openWithDesktop(url.toString(QUrl::FullyEncoded).toStdString());
}

// Shows a modal notice with only the close and OK buttons visible. functionName is inserted at
// both %1 places of a fixed message. The exec result is ignored.
void showFunctionInUseWarning(QWidget* parent, const QString& functionName) {
  LumShellMessageTipDlg dialog(parent);
  dialog.setButton(LumShellMessageTipDlg::CloseButton | LumShellMessageTipDlg::OkButton);
  dialog.SetTitleText(QStringLiteral("提示"));
  dialog.setMessage(QStringLiteral("%1使用中，请先关闭%1！").arg(functionName));
  dialog.setButtonText(LumShellMessageTipDlg::OkButton, QStringLiteral("确定"));
  dialog.exec();
}
