/*
 * Gives frameless windows a left-button drag that moves them by the mouse's travel and keeps them
 * on the primary screen; the movable-position hook returns false here, so a drag starts only in
 * subclasses that override it.
 */
#include "dtshellbasedlg.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

DTShellBaseDlg::DTShellBaseDlg(QWidget* parent) : QWidget(parent) {
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_NoSystemBackground);
}

void DTShellBaseDlg::setContentWidget(QWidget* widget) { Q_UNUSED(widget); }

bool DTShellBaseDlg::isMovablePos(QPoint pos) {
  Q_UNUSED(pos);
  return false;
}

void DTShellBaseDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && isMovablePos(event->pos())) {
    m_pressPoint = event->globalPos();
    m_dragging = true;
  }
}

void DTShellBaseDlg::mouseMoveEvent(QMouseEvent* event) {
  if (!m_dragging) return;
  m_movePoint = event->globalPos();
  QPoint target = pos() + (m_movePoint - m_pressPoint);
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->geometry() : QRect();
  // Clamped to 0 up to screen width minus window width: on a 1920-wide screen an 800-wide window
  // stays within x 0..1120; with no screen the empty rect pins it at 0.
  target.setX(qMax(0, qMin(target.x(), area.width() - width())));
  target.setY(qMax(0, qMin(target.y(), area.height() - height())));
  move(target);
  // Each move is measured from the last point, not from the press.
  m_pressPoint = m_movePoint;
}

void DTShellBaseDlg::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_dragging = false;
}
