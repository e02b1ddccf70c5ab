#pragma once

#include "widgetkit/lumshelldialogs.h"
#include "widgetkit/widgetkit_global.h"

#include <QFlags>

class QPushButton;
class QUrl;

// The shell frame's message dialog: an optional centred sub-title, a centred message and up to two text
// buttons, each ending the dialog with its return code ("retCode" property; OK 1 and cancel 0 unset).
class WIDGETKIT_EXPORT LumShellMessageTipDlg : public LumShellTipDlg {
  Q_OBJECT

 public:
  enum ButtonFlag {
    CloseButton = 1,
    MinButton = 2,
    MaxButton = 4,
    OkButton = 8,
    CancelButton = 16,
  };
  Q_DECLARE_FLAGS(ButtonFlags, ButtonFlag)

  explicit LumShellMessageTipDlg(QWidget* parent = nullptr);

  void SetTitleText(const QString& text);
  void SetMidTitleText(const QString& text);
  void setMessage(const QString& text);
  void setMessageAlignment(Qt::Alignment alignment);
  void setMessageWidth(int width);
  void setButton(QFlags<ButtonFlag> buttons);
  void setButtonText(QFlags<ButtonFlag> buttons, const QString& text);
  void setButtonCode(QFlags<ButtonFlag> buttons, int code);

  // Modal boxes: 1 for OK, cancelCode for cancel, 0 for the close button or Escape.
  static int showMessageBox(QWidget* parent, const QString& message, int buttons, const QString& okText,
                            const QString& cancelText, int cancelCode);
  static int showWarningBox(QWidget* parent, const QString& message, int buttons, const QString& okText,
                            const QString& cancelText, int cancelCode);

  // Links in the texts open in the browser only for http and https addresses; anything else (local
  // files, programs, other schemes) is refused. Returns whether the link was opened.
  static bool openLink(const QUrl& url);

 protected:
  bool isMovablePos(QPoint pos) const override;

 private:
  static int showBox(QWidget* parent, const QString& title, const QString& message, int buttons,
                     const QString& okText, const QString& cancelText, int cancelCode);

  QLabel* m_midTitleLabel = nullptr;
  QLabel* m_messageLabel = nullptr;
  QPushButton* m_okButton = nullptr;
  QPushButton* m_cancelButton = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(LumShellMessageTipDlg::ButtonFlags)
