#pragma once

#include "widgetkit/widgetkit_global.h"
#include "widgetkit/xdialogbases.h"

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>

class CShadeWidget;
class QTimer;

// Plays numbered picture files one per timer tick: once, a number of passes, or endlessly, optionally
// over a dark shade. Frame i is the file "<application folder>/resources<path prefix><i, at least three
// digits>.<image suffix>", read at every paint; a missing file paints nothing. A missing frame of 0 .. L
// is reported (widgetkit::reportMissingPicture), the first one of each start(); the frame after L of a
// single run is never there: that tick paints nothing, by design.
//
// Frames painted after start(), with L the last frame index: once 0 .. L, L + 1; endless 0 .. L, then
// 1 .. L again and again; n passes like endless, ending after the n-th showing of L. With L of 0 or
// less the endless and counted modes stay on frame 0, one pass per tick. The animation stops on
// onStop() (gifLoadEnd()), and stays shown with its last frame until its user hides or closes it;
// closing deletes it. Its own window and its shade take no focus and stay off the screen while the
// window they play over is minimised (XPassiveWindow); the frames go on.
class WIDGETKIT_EXPORT xSequenceFrame : public QWidget {
  Q_OBJECT

 public:
  explicit xSequenceFrame(QWidget* parent = nullptr, bool ownWindow = true);
  ~xSequenceFrame() override;

  void setImagePath(const QString& prefix) { m_pathPrefix = prefix; }
  void setMaxImageCount(int lastIndex) { m_lastIndex = lastIndex; }
  void setTime(int ms) { m_interval = ms; }
  void setSize(int w, int h);
  // n passes (0: endless).
  void setLoop(int n);
  void setContinue(bool on) { m_continuous = on; }
  // Shows the animation centred over a dark shade that covers r; the shade becomes the animation's
  // window and closes with it.
  void setShadowWindow(QRect r);
  void start();
  void onStop();
  // Hides the shade and the animation; the frames go on.
  void Hide();

  int frameIndex() const { return m_frameIndex; }
  // The file of frame i.
  QString frameFile(int index) const;
  CShadeWidget* shadeWindow() const;

 signals:
  void gifLoadEnd();
  void widgetShow();
  void loopEnd();

 protected slots:
  void updateFrame();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  int m_frameIndex = 0;
  int m_lastIndex = 0;
  int m_interval = 0;
  QTimer* m_timer = nullptr;
  QString m_pathPrefix;
  bool m_continuous = false;
  // Held as a plain widget: a shade that is deleting its children, this animation among them, is past
  // being a shade.
  QPointer<QWidget> m_shade;
  int m_loopsLeft = 0;
  bool m_missingFrameReported = false;
};

// Turns one picture clockwise by 30 degrees per tick.
class WIDGETKIT_EXPORT XPicAnimWidget : public XBaseStyleWidget {
  Q_OBJECT

 public:
  static constexpr int kStep = 30;

  explicit XPicAnimWidget(const QString& picture = QString(), QWidget* parent = nullptr);
  ~XPicAnimWidget() override;

  // Loads the picture of the image name, sizes the widget by it (screen-scaled) and sets the tick;
  // leaves the widget hidden.
  void setInfo(const QString& picture, int ms);
  void showAnim();
  void hideAnim();
  int angle() const { return m_angle; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private slots:
  void updateClockwise();

 private:
  QPixmap m_picture;
  QTimer* m_timer = nullptr;
  int m_angle = 0;
  int m_step = kStep;
  int m_radius = 0;
  QString m_pictureName;
};
