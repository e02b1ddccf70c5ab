// The manager's windows around a window that takes no clicks, or one shaped to what it draws, asked of
// the X server on a connection of the test's own. The test plays the manager itself: its windows are its own (override-redirect, so a
// manager on the display leaves them alone), the window under test is reparented into a frame of the
// test's, and a client's window carries WM_STATE as a manager sets it.
#include "eventloopwait.h"
#include "platform/managerframe.h"
#include "xclicks.h"

#include <QGuiApplication>
#include <QRegion>
#include <QTest>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>

// Rectangles in failures as the server gives them.
inline void PrintTo(const QRect& rect, std::ostream* out) {
  *out << "(" << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height() << ")";
}
inline void PrintTo(const QRegion& region, std::ostream* out) {
  for (const QRect& rect : region) PrintTo(rect, out);
}

namespace {

using Rectangles = std::vector<QRect>;

class ManagerFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!xclicks::onRealDisplay()) GTEST_SKIP() << xclicks::kNeedsRealDisplay;
    int screen = 0;
    m_connection = xcb_connect(nullptr, &screen);
    ASSERT_EQ(xcb_connection_has_error(m_connection), 0);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
    m_root = it.data->root;
    m_visualScreen = it.data;
  }
  void TearDown() override {
    if (!m_connection) return;
    destroyMade();
    xcb_disconnect(m_connection);
  }

  // The test's windows on the root, and everything in them.
  void destroyMade() {
    for (xcb_window_t window : m_made) xcb_destroy_window(m_connection, window);
    xcb_flush(m_connection);
    m_made.clear();
  }

  // A mapped window of the test's own, which no manager takes.
  xcb_window_t makeWindow(xcb_window_t parent, const QRect& geometry, uint32_t events = 0) {
    const xcb_window_t window = xcb_generate_id(m_connection);
    const uint32_t values[] = {m_visualScreen->white_pixel, 1, events};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, parent, static_cast<int16_t>(geometry.x()),
                      static_cast<int16_t>(geometry.y()), static_cast<uint16_t>(geometry.width()),
                      static_cast<uint16_t>(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(m_connection, window);
    xcb_flush(m_connection);
    if (parent == m_root) m_made.push_back(window);
    return window;
  }

  // WM_STATE normal, as a manager sets it on a client's window it took.
  void markAsClient(xcb_window_t window) {
    const xcb_atom_t state = atom("WM_STATE");
    const uint32_t value[] = {1, XCB_NONE};
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, state, state, 32, 2, value);
    xcb_flush(m_connection);
  }

  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return found;
  }

  xcb_window_t parentOf(xcb_window_t window) {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
    const xcb_window_t parent = tree ? tree->parent : XCB_NONE;
    std::free(tree);
    return parent;
  }

  Rectangles shape(xcb_window_t window, xcb_shape_kind_t kind) {
    Rectangles found;
    xcb_shape_get_rectangles_reply_t* reply =
        xcb_shape_get_rectangles_reply(m_connection, xcb_shape_get_rectangles(m_connection, window, kind), nullptr);
    if (!reply) return {QRect(-1, -1, 0, 0)};
    const xcb_rectangle_t* first = xcb_shape_get_rectangles_rectangles(reply);
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
      found.push_back(QRect(first[i].x, first[i].y, first[i].width, first[i].height));
    std::free(reply);
    return found;
  }
  Rectangles inputShape(xcb_window_t window) { return shape(window, XCB_SHAPE_SK_INPUT); }
  QRegion boundingShape(xcb_window_t window) {
    QRegion region;
    for (const QRect& rect : shape(window, XCB_SHAPE_SK_BOUNDING)) region += rect;
    return region;
  }
  // Without an input shape of its own a window takes input wherever it is (its bounding shape), also
  // after it changed its size.
  bool takesInputWhole(xcb_window_t window) {
    return inputShape(window) == shape(window, XCB_SHAPE_SK_BOUNDING) && !inputShape(window).empty();
  }

  // What Qt's connection asked for has reached the server.
  static void syncQt() {
    auto* connection = static_cast<xcb_connection_t*>(
        QGuiApplication::platformNativeInterface()->nativeResourceForIntegration(QByteArrayLiteral("connection")));
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  }

  // Button presses the server sent to the window.
  int pressesOn(xcb_window_t window) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
      if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS &&
          reinterpret_cast<xcb_button_press_event_t*>(event)->event == window)
        ++m_presses;
      std::free(event);
    }
    return m_presses;
  }

  xcb_connection_t* m_connection = nullptr;
  xcb_window_t m_root = XCB_NONE;
  xcb_screen_t* m_visualScreen = nullptr;
  std::vector<xcb_window_t> m_made;
  int m_presses = 0;
};

// A window that takes no clicks, in a frame of the test's (the frame's former input shape: none of its
// own, or a rectangle), inside a parent of the test's that stands for the manager's: one that holds
// every frame (ctwm's virtual screens), with another client's frame beside the window's, or one that
// holds the window's frame alone (a manager that nests its own windows). Only the window's own frame
// windows lose their input; a click on the other client still reaches it; the frame windows that
// outlive the window get their input back.
TEST_F(ManagerFrame, OnlyTheWindowsOwnFrameLetsClicksThroughAndGetsItsInputBackWhenTheWindowGoes) {
  struct Case {
    const char* name;
    bool otherClient;
    QRect frameInput;  // the frame's input shape of its own before, none when empty
    int changed;
  } cases[] = {
      {"frames in one parent", true, QRect(), 1},
      {"frames in one parent, the frame's input shaped", true, QRect(10, 10, 50, 40), 1},
      {"a parent of the window's frame alone", false, QRect(), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const xcb_window_t parent = makeWindow(m_root, QRect(100, 100, 600, 300));
    const xcb_window_t frame = makeWindow(parent, QRect(0, 0, 300, 300));
    if (c.frameInput.isValid()) {
      const xcb_rectangle_t input = {static_cast<int16_t>(c.frameInput.x()), static_cast<int16_t>(c.frameInput.y()),
                                     static_cast<uint16_t>(c.frameInput.width()),
                                     static_cast<uint16_t>(c.frameInput.height())};
      xcb_shape_rectangles(m_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, frame, 0, 0,
                           1, &input);
    }
    xcb_window_t other = XCB_NONE;
    if (c.otherClient) {
      const xcb_window_t otherFrame = makeWindow(parent, QRect(300, 0, 300, 300));
      other = makeWindow(otherFrame, QRect(0, 0, 300, 300), XCB_EVENT_MASK_BUTTON_PRESS);
      markAsClient(other);
    }

    auto window = std::make_unique<QWindow>();
    window->setFlags(Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
    window->setGeometry(QRect(100, 100, 300, 300));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const xcb_window_t own = static_cast<xcb_window_t>(window->winId());
    xcb_reparent_window(m_connection, own, frame, 0, 0);
    xcb_flush(m_connection);
    ASSERT_TRUE(lumtest::processEventsUntil([&] { return parentOf(own) == frame; }, 5000));
    markAsClient(own);
    const Rectangles parentInputBefore = inputShape(parent);

    EXPECT_EQ(platform::letClicksThroughManagerFrame(window.get()), c.changed);
    syncQt();
    EXPECT_EQ(inputShape(frame), Rectangles{});
    if (c.otherClient) {
      EXPECT_EQ(inputShape(parent), parentInputBefore) << "the parent of every frame takes no clicks";
      // The other client goes on taking the clicks on it.
      const QPoint onOther(100 + 300 + 150, 100 + 150);
      EXPECT_EQ(xclicks::windowTakingClicksAt(onOther), other);
      const QString failure = xclicks::leftClickAt(onOther);
      ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);
      EXPECT_TRUE(lumtest::processEventsUntil([&] { return pressesOn(other) >= 1; }, 5000))
          << "got " << m_presses << " press(es)";
      m_presses = 0;
    } else {
      EXPECT_EQ(inputShape(parent), Rectangles{});
    }
    // Called again (the window shown again): the former shapes stay the ones from before the first call.
    EXPECT_EQ(platform::letClicksThroughManagerFrame(window.get()), c.changed);

    // The window goes; the frame windows stay (the test's, as a manager that keeps them).
    window.reset();
    syncQt();
    if (c.frameInput.isValid()) {
      EXPECT_EQ(inputShape(frame), Rectangles{c.frameInput});
    } else {
      // None of its own again: it follows the frame's size.
      const uint32_t width = 280;
      xcb_configure_window(m_connection, frame, XCB_CONFIG_WINDOW_WIDTH, &width);
      EXPECT_TRUE(takesInputWhole(frame));
      EXPECT_EQ(inputShape(frame), Rectangles{QRect(0, 0, 280, 300)});
    }
    EXPECT_TRUE(takesInputWhole(parent));
    EXPECT_EQ(inputShape(parent), parentInputBefore);

    destroyMade();
  }
}

// A window shaped to what it draws, in a frame of the test's with a band of the frame's own above it (a
// title bar), inside a parent of the test's: the frame takes the window's shape where the window lies at
// once (a manager does so only once its own loop gets to it, and meanwhile the frame clips the window to
// the shape before and shows its own pixels there), and keeps its band. A parent that holds another
// client's frame too is left as it is; one that holds the window's frame alone follows the frame. The
// window's shape changed or dropped, they follow again.
TEST_F(ManagerFrame, TheWindowsOwnFrameTakesItsShapeWhereItLiesAndKeepsItsOwnPartsElsewhere) {
  EXPECT_EQ(platform::keepManagerFrameToWindowShape(nullptr, QRegion()), 0);
  struct Case {
    const char* name;
    bool otherClient;
    int changed;
  } cases[] = {
      {"frames in one parent", true, 1},
      {"a parent of the window's frame alone", false, 2},
  };
  const QRect band(0, 0, 300, 30);
  const QRegion first = QRegion(20, 20, 100, 60) + QRegion(150, 150, 80, 80);
  const QRegion second(60, 100, 120, 40);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const xcb_window_t parent = makeWindow(m_root, QRect(100, 100, 600, 330));
    const xcb_window_t frame = makeWindow(parent, QRect(0, 0, 300, 330));
    if (c.otherClient) {
      const xcb_window_t otherFrame = makeWindow(parent, QRect(300, 0, 300, 330));
      markAsClient(makeWindow(otherFrame, QRect(0, 30, 300, 300)));
    }
    auto window = std::make_unique<QWindow>();
    window->setFlags(Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    window->setGeometry(QRect(100, 130, 300, 300));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const xcb_window_t own = static_cast<xcb_window_t>(window->winId());
    xcb_reparent_window(m_connection, own, frame, 0, 30);
    xcb_flush(m_connection);
    ASSERT_TRUE(lumtest::processEventsUntil([&] { return parentOf(own) == frame; }, 5000));
    markAsClient(own);
    const QRegion parentBefore = boundingShape(parent);

    const struct Step {
      const char* name;
      QRegion shape;  // none: the window's whole rectangle
    } steps[] = {{"shaped", first}, {"shaped anew", second}, {"shape dropped", QRegion()}};
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      EXPECT_EQ(platform::keepManagerFrameToWindowShape(window.get(), step.shape), c.changed);
      window->setMask(step.shape);
      syncQt();
      const QRegion inWindow = step.shape.isEmpty() ? QRegion(0, 0, 300, 300) : step.shape;
      const QRegion frameShape = QRegion(band) + inWindow.translated(0, 30);
      EXPECT_EQ(boundingShape(frame), frameShape);
      if (c.otherClient) {
        EXPECT_EQ(boundingShape(parent), parentBefore) << "the parent of every frame changed";
      } else {
        EXPECT_EQ(boundingShape(parent), parentBefore.subtracted(QRect(0, 0, 300, 330)) + frameShape);
      }
    }
    // Nothing changed since: nothing to do.
    EXPECT_EQ(platform::keepManagerFrameToWindowShape(window.get(), QRegion()), 0);

    window.reset();
    destroyMade();
  }
}

}  // namespace
