#pragma once

// What the X server (and the window manager through it) says of a program's windows, asked on a
// connection of the test's own: whether a window is minimised, mapped, active or has the keyboard's
// focus, and where it shows. Qt's own view of its windows (windowState(), isVisible(), activeWindow(),
// geometry()) follows these with a delay and only as far as the manager tells it; tests of what a student
// meets ask the server. Only on Qt's xcb platform (the programs' _xcb runs); the answers are 0 / false /
// empty where no server can be asked.
#include <QPoint>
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

// Whether a window's atom-list property (_NET_WM_STATE) names the atom called name; only the first
// entries are read (64: a window carries a handful).
inline bool listsAtom(xcb_connection_t* connection, xcb_window_t window, const std::string& property,
                      const std::string& name, uint32_t entries = 64) {
  const xcb_atom_t list = atom(connection, property);
  const xcb_atom_t wanted = atom(connection, name);
  if (list == XCB_NONE || wanted == XCB_NONE) return false;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, list, XCB_ATOM_ATOM, 0, entries), nullptr);
  bool listed = false;
  if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    const int count = xcb_get_property_value_length(reply) / static_cast<int>(sizeof(xcb_atom_t));
    for (int i = 0; i < count && !listed; ++i) listed = atoms[i] == wanted;
  }
  std::free(reply);
  return listed;
}

// Sends a client message about window to the root window, as another program (a task bar, a pager)
// asks the manager for something: on a connection of its own, so the manager sees another client.
// Empty when sent, else why not.
inline QString askManager(quint64 window, const std::string& type, const quint32 (&data)[5]) {
  xcb_window_t root = XCB_NONE;
  Connection connection = connect(&root);
  if (!connection) return QStringLiteral("no X display to ask");
  xcb_client_message_event_t message = {};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = static_cast<xcb_window_t>(window);
  message.type = atom(connection.get(), type);
  for (int i = 0; i < 5; ++i) message.data.data32[i] = data[i];
  xcb_void_cookie_t sent = xcb_send_event_checked(
      connection.get(), 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
      reinterpret_cast<const char*>(&message));
  xcb_generic_error_t* error = xcb_request_check(connection.get(), sent);
  const QString failure = error ? QStringLiteral("the X server refused the message (error %1)").arg(error->error_code)
                                : QString();
  std::free(error);
  return failure;
}

}  // namespace detail

// Whether a window manager has taken the display (_NET_SUPPORTING_WM_CHECK of the root). On a bare
// display (xvfbrun --bare) nothing minimises a window and nothing names one active.
inline bool managerRuns() {
  xcb_window_t root = XCB_NONE;
  detail::Connection connection = detail::connect(&root);
  return connection && detail::firstValue(connection.get(), root, "_NET_SUPPORTING_WM_CHECK", 0) != 0;
}

// Whether the manager says it honours the hint or state called name (its _NET_SUPPORTED on the root
// names it, a few hundred at most). A state it does not know it need not keep on a window: awesome, which
// has no pager, takes _NET_WM_STATE_SKIP_PAGER off the windows that ask for it.
inline bool managerSupports(const char* name) {
  xcb_window_t root = XCB_NONE;
  detail::Connection connection = detail::connect(&root);
  return connection && detail::listsAtom(connection.get(), root, "_NET_SUPPORTED", name, 1024);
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
  // From a pager or task bar, at no particular time.
  const quint32 data[5] = {2, XCB_CURRENT_TIME, 0, 0, 0};
  return detail::askManager(window, "_NET_ACTIVE_WINDOW", data);
}

// Asks the manager to minimise the window as another program does: a task bar, or a title bar the
// manager does not draw itself (ICCCM's WM_CHANGE_STATE to IconicState, what `xdotool windowminimize`
// sends). The program learns of it only from the manager. Empty when asked, else why not.
inline QString minimiseAsTaskBar(quint64 window) {
  const quint32 data[5] = {kIconicState, 0, 0, 0, 0};
  return detail::askManager(window, "WM_CHANGE_STATE", data);
}

// Whether the window's _NET_WM_STATE names the state ("_NET_WM_STATE_HIDDEN": minimised as the manager
// announces it; "_NET_WM_STATE_SKIP_TASKBAR": left out of task bars). Before the window is mapped it is
// what the window asks the manager for, after that what the manager keeps.
inline bool hasNetWmState(quint64 window, const char* state) {
  detail::Connection connection = detail::connect(nullptr);
  return connection && detail::listsAtom(connection.get(), static_cast<xcb_window_t>(window), "_NET_WM_STATE", state);
}

// Whether the window's WM_HINTS ask the manager to map it minimised (its initial state IconicState).
inline bool asksToMapIconic(quint64 window) {
  detail::Connection connection = detail::connect(nullptr);
  if (!connection) return false;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection.get(),
      xcb_get_property(connection.get(), 0, static_cast<xcb_window_t>(window), XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9),
      nullptr);
  bool iconic = false;
  // flags, input, initial state, ...: the state counts where the flags' StateHint (2) says it is set.
  if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 12) {
    const auto* hints = static_cast<const quint32*>(xcb_get_property_value(reply));
    iconic = (hints[0] & 2u) && hints[2] == kIconicState;
  }
  std::free(reply);
  return iconic;
}

// Mapped, and neither minimised nor announced so: back on the screen (a window the manager does not
// manage, a tool tip, has no WM_STATE).
inline bool shownNotMinimised(quint64 window) {
  return viewable(window) && wmState(window) != kIconicState && !hasNetWmState(window, "_NET_WM_STATE_HIDDEN");
}

// A managed window as a student sees it restored: back on the screen, in the manager's normal state.
inline bool restored(quint64 window) { return shownNotMinimised(window) && wmState(window) == kNormalState; }

}  // namespace x11windows
