#include "widgetkit/xpassivewindow.h"

#include <platform/focusprotocol.h>
#include <platform/iconicstate.h>
#include <platform/managerrelease.h>
#include <platform/taskbarlisting.h>

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {

const char kPassiveWindowName[] = "passiveWindow";

// How long a window shown again waits for the manager to let it go before it maps all the same: a
// manager that follows the rules lets go as soon as it has seen the window withdrawn, within moments even
// on a loaded machine; one that never says so gets the map late rather than never.
constexpr int kManagerReleaseLimitMs = 3000;

bool minimised(const QWidget* window) { return window && (window->windowState() & Qt::WindowMinimized); }

// A window the manager lists and stacks itself; a tool tip or a pop-up it never sees.
bool managed(const QWidget* window) {
  const Qt::WindowType type = window->windowType();
  return type != Qt::ToolTip && type != Qt::Popup && !window->windowFlags().testFlag(Qt::BypassWindowManagerHint);
}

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

void XPassiveWindow::awaitRelease() {
  m_awaitingRelease = true;
  m_window->setAttribute(Qt::WA_DontShowOnScreen, true);
  m_releaseWait = new platform::ManagerReleaseWait(m_window->windowHandle(), kManagerReleaseLimitMs,
                                                   [this] { released(); }, this);
}

void XPassiveWindow::stopAwaitingRelease() {
  m_awaitingRelease = false;
  if (m_releaseWait) m_releaseWait->deleteLater();
  m_releaseWait = nullptr;
}

void XPassiveWindow::released() {
  if (!m_awaitingRelease) return;
  stopAwaitingRelease();
  // Its owner went meanwhile: it waits for the owner now, off the screen as it is.
  if (ownerAway()) {
    m_held = true;
    return;
  }
  m_window->setAttribute(Qt::WA_DontShowOnScreen, false);
  // Let go, or never said so within the limit: it maps now either way.
  m_mapWithoutWaiting = true;
  // Qt maps a window only as it shows it.
  m_window->hide();
  m_window->show();
  m_mapWithoutWaiting = false;
}

void XPassiveWindow::mapRestored() {
  // The manager minimises the owner's windows with it, and Qt keeps that on this one's own window
  // whatever hid it since (its hold off the screen, its own code): mapped so, it would ask the manager to
  // map it minimised, and a manager that minimises a window's whole family with it (openbox) would
  // minimise the owner again at once. Its X state first: Qt maps the window as soon as it takes it as no
  // longer minimised.
  QWindow* handle = m_window->windowHandle();
  if (!handle) return;
  platform::dropIconicState(handle);
  if (minimised(m_window)) m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
  // The widget's own state need not say so (setWindowState changes nothing then).
  if (handle->windowStates() & Qt::WindowMinimized)
    handle->setWindowStates(handle->windowStates() & ~Qt::WindowMinimized);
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
        // Only the program's own show, which Qt sends before it maps the window. Qt also sends a window
        // one when the manager restores or exposes it (spontaneous), and nothing is mapped then.
        if (!m_window->isWindow() || event->spontaneous()) break;
        // Sent before the window is mapped: kept off the screen from here on, it is not mapped at all.
        if (!m_held && ownerAway()) {
          m_held = true;
          m_window->setAttribute(Qt::WA_DontShowOnScreen, true);
        }
        // Hidden a moment ago, the manager may not have let it go yet: mapped now, it would lose the states
        // set for it below as the manager lets it go, or not be mapped at all. It maps once the manager has.
        if (!m_held && !m_awaitingRelease && !m_mapWithoutWaiting && managed(m_window) &&
            platform::managerHoldsWindow(m_window->windowHandle()))
          awaitRelease();
        if (m_awaitingRelease) break;
        // It offers the manager no focus either (Qt offers it on every window it makes), or a manager
        // that gives the focus to any window that takes it (awesome) moves the keyboard to this one.
        if (m_window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
          platform::dropTakeFocusProtocol(m_window->windowHandle());
        // A task bar lists it as a window of its own otherwise (a tool window, a dialog: icewm, awesome).
        if (managed(m_window)) platform::keepOutOfTaskBars(m_window->windowHandle());
        if (!m_held) mapRestored();
        break;
      case QEvent::Hide:
        // Only the program's own hide: the one Qt sends a window as the manager minimises it (with its
        // owner) changes nothing of what it still shows to the program, held or not.
        if ((m_held || m_awaitingRelease) && !event->spontaneous()) {
          m_held = false;
          stopAwaitingRelease();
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
