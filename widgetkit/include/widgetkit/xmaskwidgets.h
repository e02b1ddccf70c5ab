#pragma once

#include "widgetkit/widgetkit_global.h"
#include "widgetkit/xboxtype.h"
#include "widgetkit/xdialogbases.h"

#include <QColor>
#include <QPoint>

class QLabel;
class QPropertyAnimation;
class XBorderImage;
class XBorderLabel;

// A translucent white veil with a question bar at its bottom: confirm accepts, cancel rejects. It
// deletes itself when closed.
class WIDGETKIT_EXPORT XMaskQuitDialog : public XBaseStyleWidget {
  Q_OBJECT

 public:
  explicit XMaskQuitDialog(QWidget* parent = nullptr);
  ~XMaskQuitDialog() override;

  void setAskText(const QString& text);

 private:
  QLabel* m_askLabel = nullptr;
  XBorderImage* m_confirm = nullptr;
  XBorderImage* m_cancel = nullptr;
};

// A dark translucent veil the size of the screen's available area.
class WIDGETKIT_EXPORT XMaskWidget : public XBaseStyleWidget {
  Q_OBJECT

 public:
  explicit XMaskWidget(QWidget* parent = nullptr);
  ~XMaskWidget() override;

  void setMaskColor(const QColor& color);
};

// A frameless widget dragged by its top 40 pixels. Dragging a maximised one restores it instead of
// moving it.
class WIDGETKIT_EXPORT XMovableWidget : public XBaseStyleWidget {
  Q_OBJECT

 public:
  explicit XMovableWidget(QWidget* parent = nullptr);
  ~XMovableWidget() override;

  bool isDragging() const { return m_dragging; }

 signals:
  void widgetRestore();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QPoint m_dragOffset;
  bool m_dragging = false;
  bool m_movable = true;
  int m_dragAreaHeight = 40;
};

// A movable system prompt: background picture, warning icon, title, wrapped content and an OK picture
// button. It can shake to draw the eye, and insets its background by a pixel while a window of the
// application is inactive. Its size is its background picture's.
class WIDGETKIT_EXPORT XSystemTipDialog : public XMovableWidget {
  Q_OBJECT
  Q_PROPERTY(int changeMargin READ changeMargin WRITE setChangeMargin)

 public:
  static constexpr int kShakeMs = 500;
  static constexpr int kShakeLoops = 2;

  explicit XSystemTipDialog(QWidget* parent = nullptr);
  ~XSystemTipDialog() override;

  void setTipTitle(const QString& title);
  void setTipContent(const QString& content);
  void setOkImage(const QString& imageName);
  // Only BoxWarning has an effect: the warning icon again, at its picture's size.
  void setBoxType(BoxType type);
  // The margin of the dialog's own layout.
  void setChangeMargin(int margin);
  int changeMargin() const { return m_changeMargin; }
  // Shakes the background, unless it is shaking already.
  void startMutexEffect();

 signals:
  void okButtonClicked();

 private slots:
  void ncActiveSlot(bool bActive);

 private:
  XBorderLabel* m_warningIcon = nullptr;
  QLabel* m_titleLabel = nullptr;
  QLabel* m_contentLabel = nullptr;
  XBorderImage* m_okButton = nullptr;
  int m_changeMargin = 0;
  XBorderLabel* m_background = nullptr;
  QPropertyAnimation* m_shake = nullptr;
};
