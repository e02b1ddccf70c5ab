#pragma once

class QWindow;

namespace platform {

// A window manager that minimises a window minimises the windows that belong to it too (its transients),
// and Qt keeps that on each one's own window. When the program shows such a window again, Qt maps it
// asking the manager to map it minimised: _NET_WM_STATE_HIDDEN in its _NET_WM_STATE (Qt keeps the states
// it finds there on a window that is not mapped, and adds that one for a window it takes as minimised) or
// IconicState as the initial state of its WM_HINTS. A manager then minimises the window, and some (openbox)
// its whole family with it, the window it belongs to included. This takes both off the window, leaving
// its other states and hints. A manager reads them when it maps the window, so this is called before
// the window is mapped, and its QWindow must not take itself as minimised either (Qt writes the state
// again as it maps). Returns whether it changed them: false off X11, for a window not made yet, or for
// one that asks for neither.
bool dropIconicState(QWindow* window);

}  // namespace platform
