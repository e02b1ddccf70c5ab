#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <functional>

class QTimer;
class QWindow;

namespace platform {

// A window manager holds a top-level window it has taken until it has seen the program withdraw it
// (hide it): only then does it let the window go, taking off the states the window carries (those the
// program has just set for its next map among them) and telling so in the window's WM_STATE (withdrawn,
// or gone). A map the program asks for while the manager still holds the window as shown reaches a
// manager that takes it for no request at all: the window, hidden and shown again at once, maps without
// the states it asked for (openbox) or not at all (icewm). ICCCM has a program that maps a withdrawn
// window again wait for that. One the manager holds minimised is another matter: a map is how a program
// asks for it back (fluxbox, which minimised it with its owner, keeps it so after the program withdrew it
// and never lets it go).

// Whether a manager holds the window as shown: its WM_STATE says normal. False off X11, for a window not
// made yet, for one it holds minimised, and for one it has let go or never took.
bool managerHoldsWindow(QWindow* window);

// Calls letGo once the manager no longer holds the window as shown (it let the window go, or holds it
// minimised), or, should it never say so (a manager that leaves WM_STATE on a withdrawn window), once
// limitMs have passed. It learns of it from the X server's notice of the window's WM_STATE on Qt's own
// connection, and calls from the event loop, never from inside Qt's handling of an X event. Deleting it
// ends the wait without a call (from letGo: deleteLater). Off X11 it calls at once (from the event loop
// too).
class ManagerReleaseWait : public QObject, public QAbstractNativeEventFilter {
 public:
  ManagerReleaseWait(QWindow* window, int limitMs, std::function<void()> letGo, QObject* parent = nullptr);
  ~ManagerReleaseWait() override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;

 private:
  void check();
  void finish();

  std::function<void()> m_letGo;
  quint32 m_window = 0;
  quint32 m_wmState = 0;
  QTimer* m_limit = nullptr;
  bool m_filtering = false;
  bool m_checkQueued = false;
  bool m_done = false;
};

}  // namespace platform
