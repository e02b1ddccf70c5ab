// Prints what monitorRect answers on the display it is given: "full L T R B" and "work L T R B". With four
// arguments x y width height it first announces that work area on the root window, as a window manager
// with a panel does.
#include "sysutil.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void announceWorkArea(const uint32_t area[4]) {
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection)) std::exit(3);
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  static const char kName[] = "_NET_WORKAREA";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
  if (!atom) std::exit(4);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, screens.data->root, atom->atom, XCB_ATOM_CARDINAL, 32, 4,
                      area);
  std::free(atom);
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));  // a round trip
  xcb_disconnect(connection);
}

void print(const char* what, const sysutil::Rect& rect) {
  std::printf("%s %d %d %d %d\n", what, rect.left, rect.top, rect.right, rect.bottom);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5) {
    const uint32_t area[4] = {static_cast<uint32_t>(std::stoul(argv[1])), static_cast<uint32_t>(std::stoul(argv[2])),
                              static_cast<uint32_t>(std::stoul(argv[3])), static_cast<uint32_t>(std::stoul(argv[4]))};
    announceWorkArea(area);
  }
  sysutil::Rect full;
  sysutil::Rect work;
  if (!sysutil::monitorRect(full, false) || !sysutil::monitorRect(work, true)) return 1;
  print("full", full);
  print("work", work);
  return 0;
}
