#pragma once

#include <xcb/xcb.h>

namespace platform {

// The X server connection of the program's Qt windows; null unless the program runs a GUI application
// on Qt's xcb platform.
xcb_connection_t* qtXcbConnection();

}  // namespace platform
