#pragma once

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

}  // namespace platform
