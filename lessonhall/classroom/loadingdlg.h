#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

class CShadeWidget;
class QLabel;
class QTimer;
class QVBoxLayout;
class loadingDlg;

// The animated face of the end-of-class countdown: numbered frames over a dark shade with a line of text.
class loadingDlgUI : public QWidget {
  Q_OBJECT

 public:
  explicit loadingDlgUI(loadingDlg* parent);

  void setImagePrefix(const QString& prefix) { m_prefix = prefix; }
  void setLastFrame(int last) { m_lastFrame = last; }
  // Shows a shade over rect (in the coordinates of the face's parent's screen) with the face inside.
  void setShadow(QRect rect);
  void start();
  void setText(const QString& text);

  int currentFrame() const { return m_currentFrame; }
  // The file the next paint draws.
  QString currentFramePath() const;
  QString text() const;
  CShadeWidget* shade() const { return m_shade; }

 signals:
  void gifLoadEnd();

 public slots:
  void updateFrame();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void setupUi();

  QString m_prefix;
  QTimer* m_frameTimer = nullptr;
  int m_currentFrame = 0;
  int m_lastFrame = 0;
  CShadeWidget* m_shade = nullptr;
  QVBoxLayout* m_layout = nullptr;
  QLabel* load_lab = nullptr;
  QLabel* tips_lab = nullptr;
};

// The end-of-class countdown: "%1秒后教室将自动关闭" once a second until timeEnd(), after which the room
// is told to leave ("exitLiveRoom" on the event bus).
class loadingDlg : public QWidget {
  Q_OBJECT

 public:
  explicit loadingDlg(QWidget* parent);

  void setSeconds(int n);
  void start();

  int secondsLeft() const { return m_secondsLeft; }
  loadingDlgUI* face() const { return m_face; }
  QTimer* countdownTimer() const { return m_timer; }

 signals:
  void timeEnd();

 public slots:
  void updateText();

 private:
  loadingDlgUI* m_face = nullptr;
  QTimer* m_timer = nullptr;
  int m_secondsLeft = 0;
};
