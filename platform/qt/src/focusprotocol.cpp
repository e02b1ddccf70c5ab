/*
 * Removes WM_TAKE_FOCUS from a window's WM_PROTOCOLS through Qt's xcb connection. Returns false
 * off X11, for a window with no native window yet, or when dropFromAtomList returns false.
 */
#include "platform/focusprotocol.h"

#include "qtxcbconnection.h"
#include "xatomlist.h"

#include <QWindow>

namespace platform {

bool dropTakeFocusProtocol(QWindow* window) {
  xcb_connection_t* connection = qtXcbConnection();
  if (!connection || !window || !window->handle()) return false;
  const auto id = static_cast<xcb_window_t>(window->winId());
  if (!dropFromAtomList(connection, id, "WM_PROTOCOLS", "WM_TAKE_FOCUS")) return false;
  xcb_flush(connection);
  return true;
}

}  // namespace platform
