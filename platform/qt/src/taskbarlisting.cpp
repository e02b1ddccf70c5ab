/*
 * Adds the skip-taskbar and skip-pager states to a Qt window's _NET_WM_STATE list on Qt's own X
 * connection. It returns true only when it wrote a change.
 */
#include "platform/taskbarlisting.h"

#include "qtxcbconnection.h"
#include "xatomlist.h"

#include <QWindow>

#include <algorithm>

namespace platform {

bool keepOutOfTaskBars(QWindow* window) {
  xcb_connection_t* connection = qtXcbConnection();
  // Without a native handle there is no X window to change yet.
  if (!connection || !window || !window->handle()) return false;
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_atom_t states = internAtom(connection, "_NET_WM_STATE", false);
  const xcb_atom_t skipped[] = {internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR", false),
                                internAtom(connection, "_NET_WM_STATE_SKIP_PAGER", false)};
  if (states == XCB_ATOM_NONE) return false;
  std::vector<xcb_atom_t> listed = atomList(connection, id, states);
  bool added = false;
  for (const xcb_atom_t state : skipped) {
    // An atom that could not be interned, or one already listed, is skipped, so the list never
    // holds either state twice.
    if (state == XCB_ATOM_NONE || std::find(listed.begin(), listed.end(), state) != listed.end()) continue;
    listed.push_back(state);
    added = true;
  }
  if (!added) return false;
  replaceAtomList(connection, id, states, listed);
  // The flush sends the property change now instead of leaving it buffered on the shared
  // connection.
  xcb_flush(connection);
  return true;
}

}  // namespace platform
