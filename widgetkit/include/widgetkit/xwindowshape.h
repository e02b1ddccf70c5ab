#pragma once

#include "widgetkit/widgetkit_global.h"

#include <QObject>
#include <QPointer>

class QGraphicsEffect;
class QWidget;
class QWindow;

// Where nothing composes the windows (an X display without a compositing manager), the pixels a
// translucent window leaves transparent show black instead of what lies under it. Where the windows are
// composed, XDrawnShape leaves a window as it is; elsewhere it keeps a translucent window's shape to the pixels it draws at least half opaque (Qt's alpha mask), taken
// before the window is mapped and again before each of its repaints; a graphics effect on the window
// itself is off meanwhile. The shape is the window's input region too: what it does not draw takes no
// clicks. A shade's dimming is no part of what it draws: uncomposed, a shade shows its content alone.
class WIDGETKIT_EXPORT XDrawnShape : public QObject {
  Q_OBJECT

 public:
  // Follows window from now on. drawn, the window or a widget inside it, is the part whose pixels count
  // (null: the whole window); a window follows one shape, a later call returns the first.
  static XDrawnShape* follow(QWidget* window, QWidget* drawn = nullptr);
  static XDrawnShape* of(const QWidget* window);

  // Takes the shape from what the window draws now, or drops it where it does not apply (composed, not a
  // window, not translucent).
  void reshape();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  XDrawnShape(QWidget* window, QWidget* drawn);
  void dropShape();

  QWidget* m_window;
  QPointer<QWidget> m_drawn;
  // The window's own graphics effect, off while the window is shaped.
  QPointer<QGraphicsEffect> m_effectPutAside;
  bool m_shaped = false;
};

// A top-level window that lets the clicks on it through (Qt::WA_TransparentForMouseEvents, set before the
// window is made: on X11 an empty input shape) keeps doing so inside a window manager's frame. The manager
// maps the window inside a frame window of its own, which takes the clicks the window lets through unless
// the frame has the window's input shape too; openbox (3.6) gives it the window's only when that changes
// while it manages the window, not the one Qt gave the window before mapping it, and icewm and fluxbox
// never do. So each time the window shows, once it is exposed (the manager has it by then), its input
// shape is set again and the manager's windows around it get an empty one. Elsewhere (no manager, another
// platform) that changes nothing.
class WIDGETKIT_EXPORT XFramedClickThrough : public QObject {
  Q_OBJECT

 public:
  // Follows window from now on; a later call returns the first.
  static XFramedClickThrough* follow(QWidget* window);
  static XFramedClickThrough* of(const QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit XFramedClickThrough(QWidget* window);
  void watchHandle();
  void renewInputShape();

  QWidget* m_window;
  // The native window of the widget, which Qt makes anew when the widget changes parent.
  QPointer<QWindow> m_handle;
  bool m_renewOnExpose = false;
};
