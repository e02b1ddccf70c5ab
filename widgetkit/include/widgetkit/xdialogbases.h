#pragma once

#include "widgetkit/widgetkit_global.h"

#include <QAbstractNativeEventFilter>
#include <QDialog>
#include <QVariant>

class QParallelAnimationGroup;

// A dialog that listens to every window message of the application: it reports activation changes of
// any window (ncActive) and button releases outside itself while another widget of its parent holds
// the focus (otherWidgetClicked), and takes the activation when it runs modally.
class WIDGETKIT_EXPORT XModalShakeDialog : public QDialog, public QAbstractNativeEventFilter {
  Q_OBJECT

 public:
  explicit XModalShakeDialog(QWidget* parent = nullptr);
  ~XModalShakeDialog() override;

  // Never consumes a message.
  bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;

 signals:
  void ncActive(bool bActive);
  void otherWidgetClicked();

 private slots:
  void activeWidgetSlot();
};

// The frameless, translucent root of the library's widgets: paints its style-sheet background, tracks
// hovering, keeps one value for its owner and turns mouse input into plain signals.
class WIDGETKIT_EXPORT XBaseStyleWidget : public XModalShakeDialog {
  Q_OBJECT

 public:
  explicit XBaseStyleWidget(QWidget* parent = nullptr);

  void setUserData(const QVariant& data) { m_userData = data; }
  QVariant userData() const { return m_userData; }
  bool isHovering() const { return m_hovering; }

 signals:
  void enterSignal();
  void leaveSignal();
  void mouseDoubleClickSignal();
  void mouseClickSignal();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_hovering = false;
  QVariant m_userData;
};

// A panel that slides and fades in beside its parent and out again.
class WIDGETKIT_EXPORT XBaseDlg : public XBaseStyleWidget {
  Q_OBJECT

 public:
  explicit XBaseDlg(QWidget* parent = nullptr);

  void setTitleName(const QString& name) { m_titleName = name; }
  void setFunctionName(const QString& name) { m_functionName = name; }
  // "left", "right" or empty: the side the panel slides from.
  void setDlgPos(const QString& position) { m_dlgPos = position; }

  void animationShow();
  void closeDlg();
  // Warns, modally, that the function named by the title is already in use.
  void startMutexEffect();

 signals:
  void dlgDestroy(QString strFunctionName);

 private:
  QString m_titleName;
  QString m_functionName;
  QParallelAnimationGroup* m_closeAnimation = nullptr;
  QParallelAnimationGroup* m_showAnimation = nullptr;
  QString m_dlgPos;
};
