#include "platform/focusprotocol.h"

#include "qtxcbconnection.h"
#include "xatomlist.h"

#include <QWindow>

#include <algorithm>

namespace platform {

bool dropTakeFocusProtocol(QWindow* window) {
  xcb_connection_t* connection = qtXcbConnection();
  if (!connection || !window || !window->handle()) return false;
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_atom_t protocols = internAtom(connection, "WM_PROTOCOLS", true);
  const xcb_atom_t takeFocus = internAtom(connection, "WM_TAKE_FOCUS", true);
  // Not interned: no window lists it.
  if (protocols == XCB_ATOM_NONE || takeFocus == XCB_ATOM_NONE) return false;

  std::vector<xcb_atom_t> listed = atomList(connection, id, protocols);
  const auto dropped = std::remove(listed.begin(), listed.end(), takeFocus);
  if (dropped == listed.end()) return false;
  listed.erase(dropped, listed.end());
  replaceAtomList(connection, id, protocols, listed);
  xcb_flush(connection);
  return true;
}

}  // namespace platform
