#pragma once

#include "widgetkit/widgetkit_global.h"

#include <QColor>
#include <QObject>
#include <QPointer>

class QGraphicsEffect;
class QWidget;

// Where nothing composes the windows (an X display without a compositing manager), the pixels a
// translucent window leaves transparent show black instead of what lies under it. These two keep the
// library's translucent windows from covering anything they do not draw there; where the windows are
// composed they leave everything as it is.

// Keeps a translucent window's shape to the pixels it draws at least half opaque (Qt's alpha mask), taken
// before the window is mapped and again after each of its repaints; a graphics effect on the window
// itself is off meanwhile. The shape is the window's input region too: what it does not draw takes no
// clicks.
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
  void reshapeLater();
  void dropShape();

  QWidget* m_window;
  QPointer<QWidget> m_drawn;
  // The window's own graphics effect, off while the window is shaped.
  QPointer<QGraphicsEffect> m_effectPutAside;
  bool m_shaped = false;
  bool m_pending = false;
};

// A shade window dims what it covers with a translucent colour, which needs the windows composed.
// Without that, the dimming is drawn inside the window the shade covers (its parent's window, or the
// window under its middle when it has no parent): a child of that window over the part the shade
// covers, on top of its other children, which takes the clicks there as the shade would. It follows
// the shade's showing, hiding, place and size, and goes with the shade.
class WIDGETKIT_EXPORT XShadeInWindow : public QObject {
  Q_OBJECT

 public:
  static XShadeInWindow* follow(QWidget* shade, const QColor& color);
  static XShadeInWindow* of(const QWidget* shade);
  ~XShadeInWindow() override;

  // The dimming drawn in the covered window; null while there is none.
  QWidget* dimming() const { return m_dimming; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  XShadeInWindow(QWidget* shade, const QColor& color);
  QWidget* coveredWindow() const;
  void showDimming();
  void placeDimming();

  QWidget* m_shade;
  QColor m_color;
  QPointer<QWidget> m_dimming;
};
