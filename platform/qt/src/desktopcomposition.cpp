/*
 * Answers two questions about composited desktops. desktopCompositionActive asks whether any
 * compositing manager runs; it goes by environment variables and, on X11, by who owns the screen's
 * compositing-manager selection, over a connection of its own. translucentWindowsComposed asks
 * Qt's xcb platform whether translucent windows are composed, and takes that as true on any other
 * platform.
 */
#include "platform/desktopcomposition.h"

#include <QGuiApplication>
#include <QScreen>
#include <qpa/qplatformnativeinterface.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <xcb/xcb.h>

namespace platform {
namespace {

// An empty value counts as unset.
bool isSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

bool onXcb() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
         QGuiApplication::platformName() == QLatin1String("xcb");
}

bool x11CompositingManagerRuns() {
  int screen = 0;
  // A connection of its own to the default display, so no Qt application is needed; the guard
  // closes it on every return.
  xcb_connection_t* connection = xcb_connect(nullptr, &screen);
  std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> guard(connection, xcb_disconnect);
  if (!connection || xcb_connection_has_error(connection)) return false;
  // The selection is per screen, e.g. screen 0 gives _NET_WM_CM_S0; any owner means a compositing
  // manager holds it.
  const std::string selection = "_NET_WM_CM_S" + std::to_string(screen);
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(selection.size()), selection.c_str()), nullptr);
  if (!atom) return false;
  xcb_atom_t name = atom->atom;
  std::free(atom);
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, name), nullptr);
  if (!owner) return false;
  bool owned = owner->owner != XCB_NONE;
  std::free(owner);
  return owned;
}

// What Qt's xcb platform knows of the screen's compositing manager (the reading QX11Info offers).
bool xcbScreenComposited(QScreen* screen) {
  if (!screen) screen = QGuiApplication::primaryScreen();
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  return screen && native && native->nativeResourceForScreen(QByteArrayLiteral("compositingEnabled"), screen);
}

}  // namespace

bool desktopCompositionActive() {
  // A Wayland session counts as composed without asking; with no X display either, there is
  // nothing to compose.
  if (isSet("WAYLAND_DISPLAY")) return true;
  if (!isSet("DISPLAY")) return false;
  return x11CompositingManagerRuns();
}

bool translucentWindowsComposed(QScreen* screen) {
  // This is also true when the application has no GUI.
  if (!onXcb()) return true;
  return xcbScreenComposited(screen);
}

}  // namespace platform
