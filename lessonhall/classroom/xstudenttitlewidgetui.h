#pragma once

#include <QLabel>

class QWidget;
class XBorderImage;
class XBorderLabel;
class XButtonLabel;

// The visible strip of the classroom's title bar: logo, lesson name and clock on the left, the long
// connection's state and the buttons (barrage settings, help, minimise, reload, close) on the right.
// It only reports the buttons; xstudentTitleWidget decides what they do.
class xstudentTitleWidgetUI : public QLabel {
  Q_OBJECT

 public:
  explicit xstudentTitleWidgetUI(QWidget* parent = nullptr);

  void setTitle(const QString& title);
  void setTimeText(const QString& text);
  // The long connection's state: not connected, or connected with its latest quality value.
  void updateSignal(bool connected, int value);

  QLabel* titleLabel() const { return m_titleLabel; }
  QLabel* timeLabel() const { return m_timeLabel; }
  XBorderLabel* signalPicture() const { return m_signalPicture; }
  XButtonLabel* signalLabel() const { return m_signalLabel; }
  XBorderImage* barrageButton() const { return m_btnBarrage; }
  XBorderImage* helpButton() const { return m_btnHelp; }
  XBorderImage* minButton() const { return m_btnMin; }
  XBorderImage* reloadButton() const { return m_btnReload; }
  XBorderImage* closeButton() const { return m_btnClose; }

 signals:
  void onBtnClose();
  void onBtnHelp(int x, int y);
  void onBtnMin();
  void onBtnBarrage();

 public slots:
  // Reports the screen position of the help button's bottom-right corner, where its pop-up goes.
  void onBtnHelp();

 private:
  QWidget* buildLessonGroup();
  QWidget* buildRightGroup();

  QLabel* m_titleLabel = nullptr;
  QLabel* m_timeLabel = nullptr;
  QWidget* m_rightGroup = nullptr;
  XBorderLabel* m_signalPicture = nullptr;
  XButtonLabel* m_signalLabel = nullptr;
  XBorderImage* m_btnBarrage = nullptr;
  XBorderImage* m_btnHelp = nullptr;
  XBorderImage* m_btnMin = nullptr;
  XBorderImage* m_btnReload = nullptr;
  XBorderImage* m_btnClose = nullptr;
};
