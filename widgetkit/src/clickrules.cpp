/*
 * Both checks accept or ignore the event themselves, so an ignored one travels on to the parent
 * widget.
 */
#include "clickrules.h"

#include <QMouseEvent>
#include <QWidget>

namespace clickrules {

bool acceptLeftPress(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return false;
  }
  event->accept();
  return true;
}

bool isClickRelease(QWidget* widget, QMouseEvent* event) {
  // A release dragged outside is no click.
  if (event->button() == Qt::LeftButton && widget->rect().contains(event->pos())) {
    event->accept();
    return true;
  }
  event->ignore();
  return false;
}

}  // namespace clickrules
