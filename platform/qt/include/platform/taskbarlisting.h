#pragma once

class QWindow;

namespace platform {

// Keeps a window the manager manages out of task bars and pagers (_NET_WM_STATE_SKIP_TASKBAR and
// _NET_WM_STATE_SKIP_PAGER in its _NET_WM_STATE): a short-lived window over a program window (a frame
// animation, its shade, a notice) that a task bar would otherwise list as a window of its own beside the
// program's (Qt asks for neither, whatever the window's type). A manager reads the states when it maps the
// window and forgets them when the window is withdrawn, so this is called before each map; Qt keeps the
// states it finds there as it maps. Returns whether it changed them: false off X11, for a window not made
// yet, or for one that asks for both already.
bool keepOutOfTaskBars(QWindow* window);

}  // namespace platform
