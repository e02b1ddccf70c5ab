#pragma once

#include "widgetkit/widgetkit_global.h"

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace platform {
class ManagerReleaseWait;
}

// A window of its own over another program window (its owner: the window its parent sits in) that asks
// the student nothing: an animation, its shade, a toast, a notice. Window managers treat a window that
// belongs to the active one each in their own way; this keeps such a window as the student expects on
// every one:
// - It takes no focus: it shows without being activated and tells the manager it takes no input
//   (WindowDoesNotAcceptFocus: its input hint), so the owner keeps the keyboard and is told of no blur.
//   It offers the manager no focus either (no WM_TAKE_FOCUS among its protocols).
// - Nothing of it is mapped while the owner is minimised (some managers bring a minimised window back
//   when a window that belongs to it maps; none hides a tool tip with its owner). Shown then, or showing
//   when the owner gets minimised, it stays off the screen (Qt takes it as shown) until the owner is on
//   the screen again, then maps; hidden or deleted meanwhile, it never shows. Whenever it maps, it asks to
//   be mapped not minimised (the manager minimised it with the owner, and Qt keeps that on its window), so
//   the owner restored stays restored.
// - A task bar or pager lists it nowhere (where the manager manages it: not a tool tip).
// - Hidden and shown again before the manager has let it go, it maps once the manager has (Qt takes it as
//   shown meanwhile): the manager takes its states off as it lets it go and may take the map for none.
//   One the manager holds minimised maps at once: that is how it is asked back.
class WIDGETKIT_EXPORT XPassiveWindow : public QObject {
  Q_OBJECT

 public:
  // Follows window from now on (a window, or a widget that will become one); a later call returns the
  // first.
  static XPassiveWindow* follow(QWidget* window);
  static XPassiveWindow* of(const QWidget* window);

  // Whether it is shown but kept off the screen until its owner is back.
  bool heldOffScreen() const { return m_held; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit XPassiveWindow(QWidget* window);
  void watchOwner();
  void watchOwnerHandle();
  bool ownerAway() const;
  void ownerMayBeBack();
  void holdOffScreen();
  void awaitRelease();
  void stopAwaitingRelease();
  void released();
  void mapRestored();

  QWidget* m_window;
  QPointer<QWidget> m_owner;
  // The owner's native window, whose exposure tells that the manager shows the owner again.
  QPointer<QWindow> m_ownerHandle;
  // Minimised, and not on the screen again since.
  bool m_ownerAway = false;
  bool m_held = false;
  // Shown again while the manager still held it from before: off the screen until the manager lets go.
  bool m_awaitingRelease = false;
  // Mapping once the wait is over, whatever the manager says by then.
  bool m_mapWithoutWaiting = false;
  QPointer<platform::ManagerReleaseWait> m_releaseWait;
};
