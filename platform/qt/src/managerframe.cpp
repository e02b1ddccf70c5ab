#include "platform/managerframe.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <cstdlib>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace platform {
namespace {

// Nothing stands between a window and the root deeper than a few levels; the bound keeps a display that
// answers otherwise from looping here.
constexpr int kMaxFrameDepth = 8;

xcb_connection_t* qtConnection() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ||
      QGuiApplication::platformName() != QLatin1String("xcb"))
    return nullptr;
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  return native ? static_cast<xcb_connection_t*>(native->nativeResourceForIntegration(QByteArrayLiteral("connection")))
                : nullptr;
}

// The window's parent and the root, or false when the server does not answer.
bool parentOf(xcb_connection_t* connection, xcb_window_t window, xcb_window_t* parent, xcb_window_t* root) {
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
  if (!tree) return false;
  *parent = tree->parent;
  *root = tree->root;
  std::free(tree);
  return true;
}

}  // namespace

int letClicksThroughManagerFrame(QWindow* window) {
  xcb_connection_t* connection = qtConnection();
  if (!connection || !window || !window->handle()) return 0;
  const xcb_query_extension_reply_t* shape = xcb_get_extension_data(connection, &xcb_shape_id);
  if (!shape || !shape->present) return 0;
  int changed = 0;
  xcb_window_t current = static_cast<xcb_window_t>(window->winId());
  for (int depth = 0; depth < kMaxFrameDepth; ++depth) {
    xcb_window_t parent = XCB_NONE;
    xcb_window_t root = XCB_NONE;
    if (!parentOf(connection, current, &parent, &root) || parent == XCB_NONE || parent == root) break;
    // No rectangles: no input anywhere in the manager's window.
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, parent, 0, 0,
                         0, nullptr);
    ++changed;
    current = parent;
  }
  xcb_flush(connection);
  return changed;
}

}  // namespace platform
