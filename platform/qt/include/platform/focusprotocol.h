#pragma once

class QWindow;

namespace platform {

// A window whose input hint says it takes no input (Qt's WindowDoesNotAcceptFocus) but which lists
// WM_TAKE_FOCUS among its WM_PROTOCOLS asks, by ICCCM's rules, to be given the focus and decide itself
// (the "globally active" model). Qt lists WM_TAKE_FOCUS for every window it makes, and some managers
// (awesome) focus such a window when it maps: the keyboard leaves the window the student is typing in.
// This takes WM_TAKE_FOCUS off the window's protocols and leaves the others. A manager reads them when it
// takes the window, so this is called before the window is mapped; Qt writes them again whenever it makes
// the window anew. Returns whether it changed them: false off X11, for a window not made yet, or for one
// that does not list WM_TAKE_FOCUS.
bool dropTakeFocusProtocol(QWindow* window);

}  // namespace platform
