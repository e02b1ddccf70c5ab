#include "platform/managerframe.h"

#include "qtxcbconnection.h"

#include <QEvent>
#include <QPlatformSurfaceEvent>
#include <QRegion>
#include <QVector>
#include <QWindow>
#include <private/qhighdpiscaling_p.h>

#include <cstdlib>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace platform {
namespace {

// Nothing stands between a window and the root deeper than a few levels; the bound keeps a display that
// answers otherwise from looping here.
constexpr int kMaxFrameDepth = 8;
// A frame holds its client and the manager's few windows around it; a window with more below it than
// this is taken for one that holds other clients' frames too.
constexpr int kMaxWindowsInFrame = 256;

const char kFrameInputKeeperName[] = "managerFrameInputKeeper";

// The window's parent and the root, or false when the server does not answer.
bool parentOf(xcb_connection_t* connection, xcb_window_t window, xcb_window_t* parent, xcb_window_t* root) {
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
  if (!tree) return false;
  *parent = tree->parent;
  *root = tree->root;
  std::free(tree);
  return true;
}

xcb_atom_t wmStateAtom(xcb_connection_t* connection) {
  static const char name[] = "WM_STATE";
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof(name) - 1, name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
  std::free(reply);
  return atom;
}

// Whether a window below `frame`, other than `own` and what lies in it, is a client's window the manager
// took (it carries WM_STATE): then `frame` is no frame of `own` alone but holds other clients too (a
// manager that puts every frame inside one parent of its own). Too many windows to look at count as such.
// Asked a level at a time, each level's questions sent together: a frame holds dozens of the manager's
// small windows, and this runs at each change of an animation's shape.
bool holdsAnotherClient(xcb_connection_t* connection, xcb_window_t frame, xcb_window_t own, xcb_atom_t wmState) {
  if (wmState == XCB_NONE) return false;  // no manager has set it on any window
  std::vector<xcb_window_t> level{frame};
  int seen = 0;
  while (!level.empty()) {
    std::vector<xcb_query_tree_cookie_t> trees;
    trees.reserve(level.size());
    for (const xcb_window_t window : level) trees.push_back(xcb_query_tree(connection, window));
    std::vector<xcb_window_t> below;
    for (const xcb_query_tree_cookie_t cookie : trees) {
      // Every reply is taken; a window gone meanwhile has none.
      xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, cookie, nullptr);
      if (!tree) continue;
      const xcb_window_t* children = xcb_query_tree_children(tree);
      const int count = xcb_query_tree_children_length(tree);
      for (int i = 0; i < count; ++i) {
        if (children[i] != own) below.push_back(children[i]);
      }
      std::free(tree);
    }
    seen += static_cast<int>(below.size());
    if (seen > kMaxWindowsInFrame) return true;
    std::vector<xcb_get_property_cookie_t> states;
    states.reserve(below.size());
    for (const xcb_window_t window : below)
      states.push_back(xcb_get_property(connection, 0, window, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
    bool client = false;
    for (const xcb_get_property_cookie_t cookie : states) {
      xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
      if (reply && reply->type != XCB_NONE) client = true;
      std::free(reply);
    }
    if (client) return true;
    level = std::move(below);
  }
  return false;
}

// The input shape a window had before it was emptied: its rectangles, or none of its own (the default,
// which is the window's bounding shape and follows it).
struct FormerInputShape {
  xcb_window_t window = XCB_NONE;
  bool ownShape = false;
  uint8_t ordering = XCB_CLIP_ORDERING_UNSORTED;
  std::vector<xcb_rectangle_t> rectangles;
};

std::vector<xcb_rectangle_t> shapeRectangles(xcb_connection_t* connection, xcb_window_t window, xcb_shape_kind_t kind,
                                             uint8_t* ordering, bool* answered) {
  std::vector<xcb_rectangle_t> rectangles;
  xcb_shape_get_rectangles_reply_t* reply =
      xcb_shape_get_rectangles_reply(connection, xcb_shape_get_rectangles(connection, window, kind), nullptr);
  *answered = reply != nullptr;
  if (!reply) return rectangles;
  const xcb_rectangle_t* first = xcb_shape_get_rectangles_rectangles(reply);
  rectangles.assign(first, first + xcb_shape_get_rectangles_rectangles_length(reply));
  if (ordering) *ordering = reply->ordering;
  std::free(reply);
  return rectangles;
}

bool sameRectangles(const std::vector<xcb_rectangle_t>& a, const std::vector<xcb_rectangle_t>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].width != b[i].width || a[i].height != b[i].height) return false;
  }
  return true;
}

bool readInputShape(xcb_connection_t* connection, xcb_window_t window, FormerInputShape* former) {
  bool inputAnswered = false;
  bool boundingAnswered = false;
  former->window = window;
  former->rectangles = shapeRectangles(connection, window, XCB_SHAPE_SK_INPUT, &former->ordering, &inputAnswered);
  const std::vector<xcb_rectangle_t> bounding =
      shapeRectangles(connection, window, XCB_SHAPE_SK_BOUNDING, nullptr, &boundingAnswered);
  if (!inputAnswered || !boundingAnswered) return false;
  // The server answers a window without an input shape of its own with its bounding shape.
  former->ownShape = !sameRectangles(former->rectangles, bounding);
  return true;
}

// Gives the windows changed around one window their former input shapes back when that window goes
// (its native window is destroyed): a manager that keeps a frame window for longer, or that nests its
// frames in a window of its own, would otherwise keep taking no clicks there. A window that went first
// is passed over.
class FrameInputKeeper : public QObject {
 public:
  explicit FrameInputKeeper(QWindow* window) : QObject(window) {
    setObjectName(QLatin1String(kFrameInputKeeperName));
    window->installEventFilter(this);
  }
  ~FrameInputKeeper() override { restore(); }

  static FrameInputKeeper* of(QWindow* window) {
    for (QObject* child : window->children()) {
      if (child->objectName() == QLatin1String(kFrameInputKeeperName)) return static_cast<FrameInputKeeper*>(child);
    }
    return nullptr;
  }

  bool keeps(xcb_window_t window) const {
    for (const FormerInputShape& former : m_former) {
      if (former.window == window) return true;
    }
    return false;
  }
  void keep(FormerInputShape former) { m_former.push_back(std::move(former)); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
      restore();
    return QObject::eventFilter(watched, event);
  }

 private:
  void restore() {
    if (m_former.empty()) return;
    xcb_connection_t* connection = qtXcbConnection();
    if (!connection) return;
    std::vector<xcb_void_cookie_t> cookies;
    for (const FormerInputShape& former : m_former) {
      if (former.ownShape) {
        cookies.push_back(xcb_shape_rectangles_checked(
            connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, former.ordering, former.window, 0, 0,
            static_cast<uint32_t>(former.rectangles.size()), former.rectangles.data()));
      } else {
        // No mask: the window goes back to having no input shape of its own.
        cookies.push_back(
            xcb_shape_mask_checked(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, former.window, 0, 0, XCB_NONE));
      }
    }
    m_former.clear();
    // Checked, so that a window the manager has destroyed meanwhile is no error in Qt's log.
    for (xcb_void_cookie_t cookie : cookies) std::free(xcb_request_check(connection, cookie));
  }

  std::vector<FormerInputShape> m_former;
};

// The manager's windows of the window's own frame, from its parent up to (not including) the root,
// innermost first: the walk up stops at a window that holds another client's window, as a manager that
// puts all its frames inside one window of its own does.
std::vector<xcb_window_t> ownFrameWindows(xcb_connection_t* connection, xcb_window_t own) {
  std::vector<xcb_window_t> frame;
  const xcb_atom_t wmState = wmStateAtom(connection);
  xcb_window_t current = own;
  for (int depth = 0; depth < kMaxFrameDepth; ++depth) {
    xcb_window_t parent = XCB_NONE;
    xcb_window_t root = XCB_NONE;
    if (!parentOf(connection, current, &parent, &root) || parent == XCB_NONE || parent == root) break;
    if (holdsAnotherClient(connection, parent, own, wmState)) break;
    frame.push_back(parent);
    current = parent;
  }
  return frame;
}

QRegion regionOf(const std::vector<xcb_rectangle_t>& rectangles) {
  QVector<QRect> rects;
  rects.reserve(static_cast<int>(rectangles.size()));
  for (const xcb_rectangle_t& r : rectangles) rects.append(QRect(r.x, r.y, r.width, r.height));
  QRegion region;
  region.setRects(rects.constData(), rects.size());
  return region;
}

}  // namespace

int letClicksThroughManagerFrame(QWindow* window) {
  xcb_connection_t* connection = qtXcbConnection();
  if (!connection || !window || !window->handle()) return 0;
  const xcb_query_extension_reply_t* shape = xcb_get_extension_data(connection, &xcb_shape_id);
  if (!shape || !shape->present) return 0;
  const xcb_window_t own = static_cast<xcb_window_t>(window->winId());
  FrameInputKeeper* keeper = FrameInputKeeper::of(window);
  int changed = 0;
  for (const xcb_window_t parent : ownFrameWindows(connection, own)) {
    if (!keeper || !keeper->keeps(parent)) {
      FormerInputShape former;
      if (!readInputShape(connection, parent, &former)) break;
      if (!keeper) keeper = new FrameInputKeeper(window);
      keeper->keep(std::move(former));
    }
    // No rectangles: no input anywhere in the manager's window.
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, parent, 0, 0,
                         0, nullptr);
    ++changed;
  }
  xcb_flush(connection);
  return changed;
}

int keepManagerFrameToWindowShape(QWindow* window, const QRegion& shape) {
  xcb_connection_t* connection = qtXcbConnection();
  if (!connection || !window || !window->handle()) return 0;
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shape_id);
  if (!extension || !extension->present) return 0;
  const xcb_window_t own = static_cast<xcb_window_t>(window->winId());
  const std::vector<xcb_window_t> frame = ownFrameWindows(connection, own);
  if (frame.empty()) return 0;
  // All that is asked of the server is asked now, before the window's own change is on its way: a round
  // trip sends what waits to be sent, and the window's new shape sent ahead of its paint would show the
  // window's former pixels in it meanwhile.
  std::vector<xcb_get_geometry_cookie_t> places;
  std::vector<xcb_shape_get_rectangles_cookie_t> shapes;
  xcb_window_t child = own;
  for (const xcb_window_t parent : frame) {
    places.push_back(xcb_get_geometry(connection, child));
    shapes.push_back(xcb_shape_get_rectangles(connection, parent, XCB_SHAPE_SK_BOUNDING));
    child = parent;
  }
  struct Level {
    xcb_window_t window;
    QRect below;     // the window below in this one, its border included
    QPoint origin;   // where the shape of the window below counts from (inside its border)
    QRegion before;  // this one's shape now
  };
  std::vector<Level> levels;
  bool complete = true;
  for (std::size_t i = 0; i < frame.size(); ++i) {
    // Every reply is taken, also after one is missing.
    xcb_get_geometry_reply_t* place = xcb_get_geometry_reply(connection, places[i], nullptr);
    xcb_shape_get_rectangles_reply_t* rectangles = xcb_shape_get_rectangles_reply(connection, shapes[i], nullptr);
    if (place && rectangles && complete) {
      const int border = place->border_width;
      const xcb_rectangle_t* first = xcb_shape_get_rectangles_rectangles(rectangles);
      levels.push_back({frame[i], QRect(place->x, place->y, place->width + 2 * border, place->height + 2 * border),
                        QPoint(place->x + border, place->y + border),
                        regionOf(std::vector<xcb_rectangle_t>(
                            first, first + xcb_shape_get_rectangles_rectangles_length(rectangles)))});
    } else {
      complete = false;
    }
    std::free(place);
    std::free(rectangles);
  }
  // The window's shape in the server's pixels; none: the whole window.
  QRegion inner = QHighDpi::toNativeLocalRegion(shape, window);
  bool whole = shape.isEmpty();
  int changed = 0;
  for (const Level& level : levels) {
    // The manager's own parts of it (a title bar, a border) stay as they are.
    const QRegion after =
        level.before.subtracted(level.below).united(whole ? QRegion(level.below) : inner.translated(level.origin));
    whole = false;
    if (after != level.before) {
      std::vector<xcb_rectangle_t> rectangles;
      rectangles.reserve(static_cast<std::size_t>(after.rectCount()));
      for (const QRect& r : after) {
        rectangles.push_back({static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()),
                              static_cast<uint16_t>(r.width()), static_cast<uint16_t>(r.height())});
      }
      xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                           level.window, 0, 0, static_cast<uint32_t>(rectangles.size()), rectangles.data());
      ++changed;
    }
    inner = after;
  }
  // Not sent yet: it goes with the window's own change and its paint, which Qt sends together.
  return changed;
}

}  // namespace platform
