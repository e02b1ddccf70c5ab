#pragma once

class QScreen;

// Whether the desktop composes the windows of programs off-screen before showing them: always under a
// Wayland compositor, and on X11 when a compositing manager owns the screen's _NET_WM_CM_S selection.
namespace platform {

bool desktopCompositionActive();

// Whether the transparent pixels of this program's translucent windows on the screen (the primary one
// when null) show what lies under them. Qt's xcb platform gives such a window a visual with alpha, which
// only a compositing manager reads: without one the X server shows those pixels black. Qt follows the
// manager's selection on its own connection, so the answer changes when one starts or stops. Every other
// platform composes the windows (Wayland) or shows none (offscreen).
bool translucentWindowsComposed(QScreen* screen = nullptr);

}  // namespace platform
