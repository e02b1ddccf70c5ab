#include "platform/focusprotocol.h"

#include "qtxcbconnection.h"

#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace platform {
namespace {

// A window lists a handful of protocols; the bound keeps a property written otherwise from sizing
// anything here.
constexpr uint32_t kMaxProtocols = 32;

xcb_atom_t internedAtom(xcb_connection_t* connection, xcb_intern_atom_cookie_t cookie) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

}  // namespace

bool dropTakeFocusProtocol(QWindow* window) {
  xcb_connection_t* connection = qtXcbConnection();
  if (!connection || !window || !window->handle()) return false;
  const auto id = static_cast<xcb_window_t>(window->winId());
  const char protocolsName[] = "WM_PROTOCOLS";
  const char takeFocusName[] = "WM_TAKE_FOCUS";
  const xcb_intern_atom_cookie_t protocolsCookie =
      xcb_intern_atom(connection, 1, std::strlen(protocolsName), protocolsName);
  const xcb_intern_atom_cookie_t takeFocusCookie =
      xcb_intern_atom(connection, 1, std::strlen(takeFocusName), takeFocusName);
  const xcb_atom_t protocols = internedAtom(connection, protocolsCookie);
  const xcb_atom_t takeFocus = internedAtom(connection, takeFocusCookie);
  // Not interned: no window lists it.
  if (protocols == XCB_ATOM_NONE || takeFocus == XCB_ATOM_NONE) return false;

  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, id, protocols, XCB_ATOM_ATOM, 0, kMaxProtocols), nullptr);
  if (!reply) return false;
  xcb_atom_t kept[kMaxProtocols];
  uint32_t count = 0;
  bool listed = false;
  if (reply->type == XCB_ATOM_ATOM && reply->format == 32) {
    const auto* listedAtoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    const int length = xcb_get_property_value_length(reply) / static_cast<int>(sizeof(xcb_atom_t));
    for (int i = 0; i < length && count < kMaxProtocols; ++i) {
      if (listedAtoms[i] == takeFocus)
        listed = true;
      else
        kept[count++] = listedAtoms[i];
    }
  }
  std::free(reply);
  if (!listed) return false;
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, protocols, XCB_ATOM_ATOM, 32, count, kept);
  xcb_flush(connection);
  return true;
}

}  // namespace platform
