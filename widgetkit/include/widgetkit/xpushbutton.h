#pragma once

#include "widgetkit/widgetkit_global.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QPushButton>

class XToolTip;

// Records left clicks on one widget as lines of the behaviour file: time, control id, the id's name
// and the widget's object name. Bound through the widget's "WriteBehaviorRecord" property; a widget has
// at most one active recorder.
class WIDGETKIT_EXPORT XWriteBehaviorRecord : public QObject {
  Q_OBJECT

 public:
  explicit XWriteBehaviorRecord(QObject* parent = nullptr);
  ~XWriteBehaviorRecord() override;

  void bindCtr(QWidget* widget);
  // Gives the id a stable name (kept in the application folder's "xuiUtil" file) and shows it as the
  // widget's accessible description.
  void setCtrId(int id);

  // -1 until setCtrId is called.
  int ctrId() const { return m_ctrId; }

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void writeBehaviorRecord(QWidget* widget);

  int m_ctrId = -1;
  QPointer<QWidget> m_widget;  // the widget named last, which may go first
  QList<QPointer<QWidget>> m_named;  // widgets whose property names this recorder until it goes
};

// A push button with a click recorder and an optional delayed text tip.
class WIDGETKIT_EXPORT XPushButton : public QPushButton {
  Q_OBJECT

 public:
  explicit XPushButton(QWidget* parent = nullptr);
  XPushButton(QWidget* parent, int id);
  ~XPushButton() override;

  void SetBtnID(int id);
  void setTipInfo(const QString& text, Qt::Alignment side);

 private:
  XToolTip* m_tip = nullptr;
  XWriteBehaviorRecord* m_recorder = nullptr;
};
