#pragma once

#include "widgetkit/widgetkit_global.h"
#include "widgetkit/xdialogbases.h"

#include <QPoint>
#include <QPointer>
#include <QSize>

class QHBoxLayout;
class QLabel;
class QSpacerItem;
class QVBoxLayout;
class XPushButton;

// A frameless dialog that subclasses can let the user drag by the points they mark as movable; it stays
// inside the screen.
class WIDGETKIT_EXPORT LumShellBaseDlg : public XModalShakeDialog {
  Q_OBJECT

 public:
  explicit LumShellBaseDlg(QWidget* parent = nullptr);

  virtual void setContentWidget(QWidget* widget);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  virtual bool isMovablePos(QPoint pos) const;

 private:
  QPoint m_dragOrigin;
  QPoint m_dragPosition;
  bool m_dragging = false;
};

// The shell tip dialog: a rounded window with a 40-pixel title bar (left title, hidden centre title,
// minimise, maximise and close buttons) above a container for one content widget, with a drop shadow.
class WIDGETKIT_EXPORT LumShellTipDlg : public LumShellBaseDlg {
  Q_OBJECT
  Q_PROPERTY(int margin READ margin WRITE setMargin)
  Q_PROPERTY(QSize widgetSize READ widgetSize WRITE setWidgetSize)

 public:
  explicit LumShellTipDlg(QWidget* parent = nullptr);

  void setTitleName(const QString& name);
  void setFunctionName(const QString& name) { m_functionName = name; }
  int margin() const;
  void setMargin(int margin);
  // Remembers the outer margin that the activation cue restores.
  void updateMainMargin();
  void setWidgetSize(const QSize& size);
  QSize widgetSize() const { return size(); }
  void setContentWidget(QWidget* widget) override;
  // Warns, modally, that the function named by the title is already in use.
  void startMutexEffect();

 signals:
  void dlgDestroy(QString strFuctionName);
  void dlgClose();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private slots:
  void ncActiveSlot(bool bActive);
  void dlgDestroySlot();

 protected:
  // Guarded: the content is a child of the dialog that its maker may delete while the dialog lives.
  QPointer<QWidget> m_contentWidget;
  int m_rememberedMargin = 10;
  QSize m_widgetSize;
  QString m_functionName;

  QVBoxLayout* verticalLayout = nullptr;
  QWidget* titleBarWidget = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  QLabel* titleLeftTextLabel = nullptr;
  QSpacerItem* horizontalSpacer = nullptr;
  QLabel* titleCenterTextLabel = nullptr;
  QSpacerItem* horizontalSpacer_2 = nullptr;
  QWidget* widget_3 = nullptr;
  QHBoxLayout* horizontalLayout_2 = nullptr;
  XPushButton* minBtn = nullptr;
  XPushButton* maxBtn = nullptr;
  XPushButton* closeBtn = nullptr;
  QWidget* containerWidget = nullptr;
  QVBoxLayout* containerLayout = nullptr;
};
