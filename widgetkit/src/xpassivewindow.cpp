#include "widgetkit/xpassivewindow.h"

#include <platform/focusprotocol.h>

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

void XPassiveWindow::holdOffScreen() {
  // What already shows goes off the screen with its owner: no manager hides a tool tip with the window
  // it belongs to, and some leave any window of the owner's on the desktop. Qt goes on counting it as
  // shown, as one shown while the owner is away, until it is hidden or the owner is back.
  if (!m_window->isWindow() || !m_window->isVisible() || m_held) return;
  m_window->hide();
  m_window->setAttribute(Qt::WA_DontShowOnScreen, true);
  m_held = true;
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
        // It offers the manager no focus either (Qt offers it on every window it makes), or a manager
        // that gives the focus to any window that takes it (awesome) moves the keyboard to this one.
        if (m_window->isWindow() && m_window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
          platform::dropTakeFocusProtocol(m_window->windowHandle());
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
      holdOffScreen();
    } else {
      ownerMayBeBack();
    }
  } else if (watched == m_ownerHandle && event->type() == QEvent::Expose) {
    ownerMayBeBack();
  }
  return false;
}
