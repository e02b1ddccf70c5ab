#pragma once

class QRegion;
class QWindow;

namespace platform {

// A window manager that reparents a top-level window puts it inside a frame window of its own (and may
// put more windows between the two); the frame covers the window and takes the clicks the window lets
// through, unless the manager gives it the window's input shape, which some managers do (openbox) and
// others never do (icewm, fluxbox). For a window that takes no input at all (an empty input shape, Qt's
// WindowTransparentForInput), this gives the manager's windows around it an empty input shape too, so
// that a click there reaches what lies under the window. Only the windows between the window and the
// root that belong to the window's own frame are changed: the walk up stops at the first one that holds
// another client's window (a window below it, other than this one, carries WM_STATE), as a manager that
// puts all its frames inside one parent window of its own does. Their size, place, stacking and drawing
// stay the manager's. Each changed window that is still there when the window's native window goes gets
// the input shape it had back. Returns how many it changed: 0 on a bare display, off X11, or for a
// window the manager has not taken (yet).
int letClicksThroughManagerFrame(QWindow* window);

// A manager that reparents a window shaped to what it draws (a translucent window on a display that
// composes nothing) gives its frame the window's shape when it learns that the shape changed, from its
// own event loop: until then the frame keeps the shape before, which clips the window, and shows its own
// pixels (black) where that shape was and the window's is not. Under load a manager is a frame or more
// late, and an animation whose shape follows its frames shows black shapes where its last ones were. This
// gives the manager's windows of the window's own frame (as above) the window's new shape (in the
// window's own coordinates; none: the whole window) where the window lies in them, keeping theirs
// elsewhere (a title bar, a border), as the manager itself does once it gets to it. Called just before
// the window's own shape is changed: what it asks of the server it asks first, and what it changes waits
// on Qt's connection to reach the server together with the window's change and the paint that follows
// (a change sent ahead of the paint shows the window's former pixels in its new shape). Returns how many
// it changed: 0 on a bare display, off X11, or for a window the manager has not taken (yet).
int keepManagerFrameToWindowShape(QWindow* window, const QRegion& shape);

}  // namespace platform
