#pragma once

#include "widgetkit/widgetkit_global.h"
#include "widgetkit/xboxtype.h"
#include "widgetkit/xdialogbases.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QParallelAnimationGroup;
class QPropertyAnimation;
class QPushButton;
class XBorderImage;
class XBorderLabel;

// A dark text toast in the middle of its own area that lets clicks through and closes and deletes
// itself 5000 ms after its text is first set. Its user gives it a geometry and shows it.
class WIDGETKIT_EXPORT XToastWidget : public XBaseStyleWidget {
  Q_OBJECT

 public:
  static constexpr int kLifetimeMs = 5000;

  explicit XToastWidget(QWidget* parent);
  ~XToastWidget() override;

  // Sets the text; the first call starts the toast's lifetime.
  void setToastText(const QString& text);
  // Larger text and corners, scaled to the screen.
  void setBigStyle();

 private:
  void initUI();
  void initConnect() {}

  QLabel* m_label = nullptr;
  QTimer m_lifetime;
};

// A frameless translucent window around one content widget that fades in and out.
class WIDGETKIT_EXPORT LumShellBaseToast : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kFadeMs = 300;

  explicit LumShellBaseToast(QWidget* parent = nullptr);
  ~LumShellBaseToast() override;

  // The previous content is hidden and taken out, not deleted; null only takes it out.
  void setContentWidget(QWidget* widget);
  QWidget* contentWidget() const { return m_content; }

 public slots:
  // Nothing while visible (also while fading out).
  void fadeIn();
  // Nothing while hidden; the toast hides when the fade ends.
  void fadeOut();

 protected:
  QHBoxLayout* contentLayout() const { return m_layout; }

 private:
  QPointer<QWidget> m_content;
  QHBoxLayout* m_layout = nullptr;
  QPropertyAnimation* m_fadeOut = nullptr;
  QPropertyAnimation* m_fadeIn = nullptr;
};

// An orange speech bubble around a text whose arrow tip the toast keeps on a given screen point.
class WIDGETKIT_EXPORT LumShellArrowToast : public LumShellBaseToast {
  Q_OBJECT

 public:
  enum ArrowDirection {
    ArrowBottomLeft = 0,
    ArrowBottomRight = 1,
    ArrowBottomCenter = 2,
    ArrowTopLeft = 3,
    ArrowTopRight = 4,
    ArrowTopCenter = 5,
  };
  Q_ENUM(ArrowDirection)

  static constexpr int kArrowHeight = 7;

  explicit LumShellArrowToast(QWidget* parent = nullptr);
  ~LumShellArrowToast() override;

  // Takes effect with the next paint.
  void setArrowDirection(ArrowDirection direction);
  ArrowDirection arrowDirection() const { return m_direction; }
  void setArrowPoint(const QPoint& point) { m_arrowPoint = point; }
  void setArrowPoint(int x, int y) { m_arrowPoint = QPoint(x, y); }
  QPoint arrowPoint() const { return m_arrowPoint; }
  void setMessage(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool isBottom() const { return m_direction < 3; }
  bool isTop() const { return m_direction > 2; }
  bool isLeft() const { return m_direction == ArrowBottomLeft || m_direction == ArrowTopLeft; }
  bool isRight() const { return m_direction == ArrowBottomRight || m_direction == ArrowTopRight; }
  bool isCenter() const { return m_direction == ArrowBottomCenter || m_direction == ArrowTopCenter; }
  // Moves the toast so that the arrow tip, at tip in a w x h picture, lands on the arrow point.
  void updatePosition(QPoint tip, int w, int h);

  ArrowDirection m_direction = ArrowTopLeft;
  QLabel* m_messageLabel = nullptr;
  QPoint m_arrowPoint;
};

// A picture-backed tip (icon, text, close picture) that slides and fades from a start rectangle to an
// end rectangle, rests there and slides back while fading out, then closes and deletes itself.
class WIDGETKIT_EXPORT XMessageTipBox : public XBaseStyleWidget {
  Q_OBJECT

 public:
  static constexpr int kSlideMs = 300;
  static constexpr int kFadeMs = 500;
  // From the start of the opening to the start of the closing.
  static constexpr int kRestMs = 3500;

  explicit XMessageTipBox(QWidget* parent = nullptr);
  ~XMessageTipBox() override;

  // Runs a tip of that kind modally; returns when it has closed.
  static void error(const QString& text, const QRect& start, const QRect& end);
  static void warning(const QString& text, const QRect& start, const QRect& end);
  static void information(const QString& text, const QRect& start, const QRect& end);

  void setBoxType(BoxType type);
  void setMessageText(const QString& text);
  // Starts the opening, from start to end.
  void setStartEndGeometry(const QRect& start, const QRect& end);

 private slots:
  // Starts the closing, once.
  void closeWidgetSlot();

 private:
  static void run(const char* icon, const QString& text, const QRect& start, const QRect& end);
  void initUI();
  void initConnect();
  QParallelAnimationGroup* slideAndFade(const char* name, const QRect& from, const QRect& to, double fromOpacity,
                                        double toOpacity);

  XBorderLabel* m_icon = nullptr;
  QLabel* m_textLabel = nullptr;
  XBorderImage* m_closePicture = nullptr;
  QRect m_start;
  QRect m_end;
  QParallelAnimationGroup* m_opening = nullptr;
  QParallelAnimationGroup* m_closing = nullptr;
  QGraphicsOpacityEffect* m_opacity = nullptr;
  QTimer m_restTimer;
  QTimer m_closeTimer;
};

// A 400 x 48 banner with an exclamation icon, a text and a close button; it closes (hides) itself
// 5000 ms after it is made.
class WIDGETKIT_EXPORT XTopMessageTip : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kLifetimeMs = 5000;

  explicit XTopMessageTip(QWidget* parent = nullptr);
  ~XTopMessageTip() override;

  void setMessage(const QString& text);

 private:
  void initUi();

  QLabel* m_textLabel = nullptr;
  QLabel* m_iconLabel = nullptr;
  QPushButton* m_closeButton = nullptr;
  QTimer m_lifetime;
};
