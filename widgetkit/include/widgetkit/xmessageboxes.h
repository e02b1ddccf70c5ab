#pragma once

#include "widgetkit/widgetkit_global.h"
#include "widgetkit/xdialogbases.h"

#include <QPointer>
#include <QRect>

class CShadeWidget;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class XImageButton;

// An application-modal message with an OK button and an optional cancel button. The buttons only
// report (sigClose() for OK, sigCancle() for cancel); the owner closes the box, which then deletes
// itself. Sizes are design sizes scaled to the screen; the skin folder's "XMessageBox.qss", when there
// is one, styles it further.
class WIDGETKIT_EXPORT XMessageBox : public XBaseStyleWidget {
  Q_OBJECT

 public:
  // 0 and 1: OK only; larger values leave the cancel button as it is.
  using Enum_Box_Type = int;

  explicit XMessageBox(QWidget* parent = nullptr);
  ~XMessageBox() override;

  void setText(const QString& text);
  void setOkText(const QString& text);
  void setCancleText(const QString& text);
  void setBoxType(Enum_Box_Type type);
  // A grey drop shadow offset to the right by offset, blurred by blur.
  void setEffect(int offset, int blur);
  // A red line of text under the buttons; the message and buttons move down.
  void setError(QString text);
  void setBackLogin();
  void setLiveRoomLogin();
  // Shows the box in front of a shade that covers rect of the box's parent.
  void setShadowWindow(QRect rect);

 signals:
  void sigClose();
  void sigCancle();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* m_messageLabel = nullptr;
  XImageButton* m_okButton = nullptr;
  XImageButton* m_cancelButton = nullptr;
  QLabel* m_errorLabel = nullptr;
  QHBoxLayout* m_buttonRow = nullptr;
  QVBoxLayout* m_column = nullptr;
  QPointer<CShadeWidget> m_shade;
};

// A type-to-confirm box: OK is enabled only while the line holds exactly the expected text.
class WIDGETKIT_EXPORT XInputMessageBox : public XBaseStyleWidget {
  Q_OBJECT

 public:
  explicit XInputMessageBox(QWidget* parent = nullptr);
  ~XInputMessageBox() override;

  void setTitle(QString text);
  void setAddText(QString text);
  void setErrorText(QString text);
  void setRightText(QString text) { m_rightText = text; }
  void setImagePath(const QString& cancelImage, const QString& okImage);
  void setShadowWindow(QRect rect);

 public slots:
  void onOkbtnSlot();
  void onLineFinish();
  void onTextChanged(QString text);
  void setEffect(int offset, int effect);

 signals:
  void rightSignal();
  void cancelSignal();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* m_titleLabel = nullptr;
  QLineEdit* m_lineEdit = nullptr;
  XImageButton* m_okButton = nullptr;
  XImageButton* m_cancelButton = nullptr;
  QLabel* m_addTextLabel = nullptr;
  QString m_rightText;
  QLabel* m_errorLabel = nullptr;
  QPointer<CShadeWidget> m_shade;
};
