#pragma once

// What the X server (and the window manager through it) says of a program's windows, asked on a
// connection of the test's own: whether a window is minimised, mapped, active or has the keyboard's
// focus, and where it shows. Qt's own view of its windows (windowState(), isVisible(), activeWindow(),
// geometry()) follows these with a delay and only as far as the manager tells it; tests of what a student
// meets ask the server. Only on Qt's xcb platform (the programs' _xcb runs); the answers are 0 / false /
// empty where no server can be asked.
#include <QRect>
#include <QString>
#include <QtGlobal>

#include <cstdlib>
#include <memory>
#include <string>
#include <xcb/xcb.h>

namespace x11windows {

namespace detail {

using Connection = std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)>;

inline Connection connect(xcb_window_t* root) {
  int screen = 0;
  Connection connection(xcb_connect(nullptr, &screen), xcb_disconnect);
  if (xcb_connection_has_error(connection.get())) return Connection(nullptr, xcb_disconnect);
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
  if (root) *root = it.rem ? it.data->root : XCB_NONE;
  return connection;
}

inline xcb_atom_t atom(xcb_connection_t* connection, const std::string& name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
  const xcb_atom_t found = reply ? reply->atom : XCB_NONE;
  std::free(reply);
  return found;
}

// The first 32-bit value of a window's property, or fallback.
inline quint32 firstValue(xcb_connection_t* connection, xcb_window_t window, const std::string& name,
                          quint32 fallback) {
  const xcb_atom_t property = atom(connection, name);
  if (property == XCB_NONE) return fallback;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr);
  quint32 value = fallback;
  if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
    value = *static_cast<const quint32*>(xcb_get_property_value(reply));
  std::free(reply);
  return value;
}

}  // namespace detail

// Whether a window manager has taken the display (_NET_SUPPORTING_WM_CHECK of the root). On a bare
// display (xvfbrun --bare) nothing minimises a window and nothing names one active.
inline bool managerRuns() {
  xcb_window_t root = XCB_NONE;
  detail::Connection connection = detail::connect(&root);
  return connection && detail::firstValue(connection.get(), root, "_NET_SUPPORTING_WM_CHECK", 0) != 0;
}

// ICCCM's WM_STATE of a top-level window, which the manager sets: 1 normal, 3 iconic (minimised), 0
// withdrawn or not yet taken.
constexpr quint32 kNormalState = 1;
constexpr quint32 kIconicState = 3;
inline quint32 wmState(quint64 window) {
  detail::Connection connection = detail::connect(nullptr);
  return connection ? detail::firstValue(connection.get(), static_cast<xcb_window_t>(window), "WM_STATE", 0) : 0;
}

// Whether the window and all its ancestors are mapped: whether the server can show it.
inline bool viewable(quint64 window) {
  detail::Connection connection = detail::connect(nullptr);
  if (!connection) return false;
  xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
      connection.get(), xcb_get_window_attributes(connection.get(), static_cast<xcb_window_t>(window)), nullptr);
  const bool shown = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(reply);
  return shown;
}

// Where the server shows the window: its place on the root window and its size; empty when it cannot
// tell. Qt's own record of a top-level window's place (geometry(), mapToGlobal()) can stay wrong for
// good: a manager takes a window into a new frame at the screen's corner, moves the window into it and
// only then the frame to its place, and Qt, told of the first move, asks the server where the window
// is; on a loaded machine it asks before the frame has moved, and the manager does not tell it again.
inline QRect placeOnScreen(quint64 window) {
  xcb_window_t root = XCB_NONE;
  detail::Connection connection = detail::connect(&root);
  if (!connection) return QRect();
  const auto id = static_cast<xcb_window_t>(window);
  xcb_get_geometry_reply_t* size =
      xcb_get_geometry_reply(connection.get(), xcb_get_geometry(connection.get(), id), nullptr);
  xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(
      connection.get(), xcb_translate_coordinates(connection.get(), id, root, 0, 0), nullptr);
  const QRect found = size && place ? QRect(place->dst_x, place->dst_y, size->width, size->height) : QRect();
  std::free(size);
  std::free(place);
  return found;
}

// The window the manager names active (_NET_ACTIVE_WINDOW of the root), 0 when none.
inline quint64 activeWindow() {
  xcb_window_t root = XCB_NONE;
  detail::Connection connection = detail::connect(&root);
  return connection ? detail::firstValue(connection.get(), root, "_NET_ACTIVE_WINDOW", 0) : 0;
}

// The window that has the keyboard's focus, as the server says (0: none, or the root's pointer root).
inline quint64 inputFocus() {
  detail::Connection connection = detail::connect(nullptr);
  if (!connection) return 0;
  xcb_get_input_focus_reply_t* reply =
      xcb_get_input_focus_reply(connection.get(), xcb_get_input_focus(connection.get()), nullptr);
  const quint64 focus = reply && reply->focus > XCB_INPUT_FOCUS_POINTER_ROOT ? reply->focus : 0;
  std::free(reply);
  return focus;
}

// Asks the manager to make the window active, as a task bar does when the student clicks the window's
// entry (_NET_ACTIVE_WINDOW from a pager): a minimised window comes back. Empty when asked, else why not.
inline QString activateAsTaskBar(quint64 window) {
  xcb_window_t root = XCB_NONE;
  detail::Connection connection = detail::connect(&root);
  if (!connection) return QStringLiteral("no X display to ask");
  xcb_client_message_event_t message = {};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = static_cast<xcb_window_t>(window);
  message.type = detail::atom(connection.get(), "_NET_ACTIVE_WINDOW");
  message.data.data32[0] = 2;  // from a pager or task bar
  message.data.data32[1] = XCB_CURRENT_TIME;
  xcb_void_cookie_t sent = xcb_send_event_checked(
      connection.get(), 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
      reinterpret_cast<const char*>(&message));
  xcb_generic_error_t* error = xcb_request_check(connection.get(), sent);
  const QString failure = error ? QStringLiteral("the X server refused the message (error %1)").arg(error->error_code)
                                : QString();
  std::free(error);
  return failure;
}

}  // namespace x11windows
