#pragma once

#include <QLabel>
#include <QString>

class QTime;
class QTimer;
class xstudentTitleWidgetUI;

// The classroom's title bar: the lesson's name, its length with the time in class (or the time left
// before it starts), the long connection's state every five seconds, and the window buttons.
//
// The clock counts seconds relative to the lesson's start from the service's time stamp and difference,
// then by its own one-second timer. "timeState" goes on the bus with [0] while the lesson has not
// started and with [1] once when it has.
class xstudentTitleWidget : public QLabel {
  Q_OBJECT

 public:
  explicit xstudentTitleWidget(QWidget* parent = nullptr);
  ~xstudentTitleWidget() override;

  // timeStamp is the service's time in seconds when diffTime (seconds since the lesson's start,
  // negative before it) was measured.
  void setTitleMessage(QString title, int diffTime, qint64 timeStamp);
  // The lesson's length in seconds; values of 0 or less are ignored.
  void setAllTime(int seconds);

  xstudentTitleWidgetUI* ui() const { return m_ui; }
  QTimer* timer() const { return m_timer; }
  qint64 counter() const { return m_counter; }

 signals:
  void onSignalClose(bool flag);
  void onSignalClassHelp(int x, int y);
  void onSignalMini();
  void onSigBarrage();

 public slots:
  void onClose();
  void onBtnHelp(int x, int y);
  void onTimeOut();

 protected:
  // Seconds since the epoch; tests put in a fixed clock.
  virtual qint64 currentSeconds() const;

 private:
  void publishTimeState(int state);

  xstudentTitleWidgetUI* m_ui = nullptr;
  QTime* m_clock = nullptr;
  QTimer* m_timer = nullptr;
  // Set from the 32-bit sum, then counted on by the ticks without wrapping.
  qint64 m_counter = 0;
  bool m_notStarted = true;
  int m_allTime = 0;
};
