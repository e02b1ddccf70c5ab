// lum_xcomposited: whether a compositing manager runs on the X display named by DISPLAY, i.e. whether
// anybody owns the selection _NET_WM_CM_S<screen> of its default screen. Exit 0: one does; 1: none does;
// 2: the display cannot be reached. xvfbrun asks it while a manager that composes starts up, so that a
// test never sees the compositor come in the middle of its run.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screen);
  if (xcb_connection_has_error(connection)) {
    std::fprintf(stderr, "lum_xcomposited: cannot open the display\n");
    xcb_disconnect(connection);
    return 2;
  }
  const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
  int status = 2;
  if (atom) {
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    if (owner) status = owner->owner != XCB_NONE ? 0 : 1;
    std::free(owner);
    std::free(atom);
  }
  xcb_disconnect(connection);
  return status;
}
