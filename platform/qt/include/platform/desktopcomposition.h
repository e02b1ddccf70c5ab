#pragma once

// Whether the desktop composes the windows of programs off-screen before showing them: always under a
// Wayland compositor, and on X11 when a compositing manager owns the screen's _NET_WM_CM_S selection.
namespace platform {

bool desktopCompositionActive();

}  // namespace platform
