#include "widgetkit/xpassivewindow.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {

const char kPassiveWindowName[] = "passiveWindow";

bool minimised(const QWidget* window) { return window && (window->windowState() & Qt::WindowMinimized); }

}  // namespace

XPassiveWindow::XPassiveWindow(QWidget* window) : QObject(window), m_window(window) {
  setObjectName(QLatin1String(kPassiveWindowName));
  // Before the window is mapped, whenever that is: a manager reads both when it takes the window.
  window->setAttribute(Qt::WA_ShowWithoutActivating);
  if (window->isWindow()) window->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
  window->installEventFilter(this);
  watchOwner();
}

XPassiveWindow* XPassiveWindow::follow(QWidget* window) {
  if (!window) return nullptr;
  if (XPassiveWindow* existing = of(window)) return existing;
  return new XPassiveWindow(window);
}

XPassiveWindow* XPassiveWindow::of(const QWidget* window) {
  return window ? window->findChild<XPassiveWindow*>(QLatin1String(kPassiveWindowName), Qt::FindDirectChildrenOnly)
                : nullptr;
}

void XPassiveWindow::watchOwner() {
  QWidget* parent = m_window->parentWidget();
  QWidget* owner = parent ? parent->window() : nullptr;
  if (owner == m_owner) return;
  if (m_owner) m_owner->removeEventFilter(this);
  if (m_ownerHandle) m_ownerHandle->removeEventFilter(this);
  m_ownerHandle = nullptr;
  m_owner = owner;
  m_ownerAway = minimised(owner);
  if (!owner) return;
  owner->installEventFilter(this);
  if (m_ownerAway) watchOwnerHandle();
}

void XPassiveWindow::watchOwnerHandle() {
  QWindow* handle = m_owner ? m_owner->windowHandle() : nullptr;
  if (handle == m_ownerHandle) return;
  if (m_ownerHandle) m_ownerHandle->removeEventFilter(this);
  m_ownerHandle = handle;
  if (handle) handle->installEventFilter(this);
}

bool XPassiveWindow::ownerAway() const { return m_ownerAway || minimised(m_owner); }

void XPassiveWindow::ownerMayBeBack() {
  if (!m_ownerAway || minimised(m_owner)) return;
  // Back once the manager shows it again, not when it is only asked to: a window that belongs to it
  // mapped before then can stay minimised with it (kwin).
  if (m_ownerHandle && !m_ownerHandle->isExposed()) return;
  m_ownerAway = false;
  if (!m_held) return;
  m_held = false;
  m_window->setAttribute(Qt::WA_DontShowOnScreen, false);
  // Qt maps a window only as it shows it.
  m_window->hide();
  m_window->show();
}

bool XPassiveWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_window) {
    switch (event->type()) {
      case QEvent::ParentChange:
        watchOwner();
        break;
      case QEvent::Show:
        // Sent before the window is mapped: kept off the screen from here on, it is not mapped at all.
        if (m_window->isWindow() && !m_held && ownerAway()) {
          m_held = true;
          m_window->setAttribute(Qt::WA_DontShowOnScreen, true);
        }
        break;
      case QEvent::Hide:
        if (m_held) {
          m_held = false;
          m_window->setAttribute(Qt::WA_DontShowOnScreen, false);
        }
        break;
      default:
        break;
    }
    return false;
  }
  if (watched == m_owner && event->type() == QEvent::WindowStateChange) {
    if (minimised(m_owner)) {
      m_ownerAway = true;
      watchOwnerHandle();
    } else {
      ownerMayBeBack();
    }
  } else if (watched == m_ownerHandle && event->type() == QEvent::Expose) {
    ownerMayBeBack();
  }
  return false;
}
