#pragma once

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

// Input for the widget tests: events sent straight to one widget, and the real pointer for looks that
// style sheets draw.
namespace events {

// Sends one mouse event to the widget and tells whether it ended up accepted.
inline bool mouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, const QPoint& pos) {
  QMouseEvent event(type, pos, widget->mapToGlobal(pos), button,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
  return event.isAccepted();
}

// A press and a release at the same place; tells whether the release was accepted.
inline bool click(QWidget* widget, const QPoint& pos = QPoint(2, 2), Qt::MouseButton button = Qt::LeftButton) {
  mouse(widget, QEvent::MouseButtonPress, button, pos);
  return mouse(widget, QEvent::MouseButtonRelease, button, pos);
}

inline void hover(QWidget* widget, bool enter) {
  QEvent event(enter ? QEvent::Enter : QEvent::Leave);
  QApplication::sendEvent(widget, &event);
}

// The pointer over the widget, or away in its window's corner; tells whether the widget learnt of it. On
// X11 it learns a moment later, from the server, which this waits for. The window must be exposed.
inline bool pointer(QWidget* widget, bool over) {
  QWidget* target = over ? widget : widget->window();
  const QPoint at = over ? widget->rect().center() : QPoint(1, 1);
  QPoint movedTo = target->mapToGlobal(at);
  QTest::mouseMove(target, at);
  return QTest::qWaitFor([&] {
    // A manager may place the window after it is exposed (kwin): the first move went by the place Qt knew
    // then, and the pointer follows the window to where it is now.
    if (target->mapToGlobal(at) != movedTo) {
      movedTo = target->mapToGlobal(at);
      QTest::mouseMove(target, at);
    }
    return widget->underMouse() == over;
  });
}

}  // namespace events
