/*
 * Keeps a window from starting or staying iconified. It removes _NET_WM_STATE_HIDDEN from the
 * window's _NET_WM_STATE and, where WM_HINTS gives an iconic initial state, rewrites that state to
 * normal. Both steps run on every call, and the connection is flushed only when one of them
 * changed something.
 */
#include "platform/iconicstate.h"

#include "qtxcbconnection.h"
#include "xatomlist.h"

#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// WM_HINTS (ICCCM 4.1.2.4): nine 32-bit values, the flags first and the initial state third; the state
// counts where the flags' StateHint says it is given.
constexpr uint32_t kWmHintsLength = 9;
constexpr uint32_t kStateHint = 1u << 1;
constexpr uint32_t kNormalState = 1;
constexpr uint32_t kIconicState = 3;

bool dropIconicStartHint(xcb_connection_t* connection, xcb_window_t window) {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, kWmHintsLength),
      nullptr);
  if (!reply) return false;
  // Zero-filled, and only `length` values are written back, so any value the window did not have
  // is never invented.
  uint32_t hints[kWmHintsLength] = {};
  uint32_t length = 0;
  if (reply->type == XCB_ATOM_WM_HINTS && reply->format == 32) {
    // Bytes become 32-bit values, capped at the nine values that were asked for. A reply of
    // another type or format leaves length at 0.
    length = std::min<uint32_t>(static_cast<uint32_t>(xcb_get_property_value_length(reply)) / sizeof(uint32_t),
                                kWmHintsLength);
    std::memcpy(hints, xcb_get_property_value(reply), length * sizeof(uint32_t));
  }
  std::free(reply);
  // With fewer than three values there is no initial state. Unless the flag says the state is
  // given and the state is iconic, nothing is written.
  if (length < 3 || !(hints[0] & kStateHint) || hints[2] != kIconicState) return false;
  hints[2] = kNormalState;
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, length,
                      hints);
  return true;
}

}  // namespace

bool dropIconicState(QWindow* window) {
  xcb_connection_t* connection = qtXcbConnection();
  if (!connection || !window || !window->handle()) return false;
  const auto id = static_cast<xcb_window_t>(window->winId());
  // Both run whatever the other returns, so neither step is skipped.
  const bool hidden = dropFromAtomList(connection, id, "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN");
  const bool iconic = dropIconicStartHint(connection, id);
  if (hidden || iconic) xcb_flush(connection);
  return hidden || iconic;
}

}  // namespace platform
