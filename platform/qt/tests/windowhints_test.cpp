// What a window asks the manager for before it is mapped, in its _NET_WM_STATE and WM_HINTS, changed by
// the platform's helpers on a window of Qt's (never shown, so no manager touches it) and read back from
// the X server on a connection of the test's own; and whether the manager has let a window go, which the
// test tells in the window's WM_STATE as a manager does.
#include "eventloopwait.h"
#include "platform/iconicstate.h"
#include "platform/managerrelease.h"
#include "platform/taskbarlisting.h"
#include "x11windows.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace {

bool onX() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

using States = std::vector<std::string>;

// ICCCM's WM_HINTS: flags (InputHint 1, StateHint 2, WindowGroupHint 64), input, initial state, ..., group.
struct Hints {
  quint32 flags;
  quint32 input;
  quint32 state;
  quint32 group;
};
constexpr quint32 kInputHint = 1;
constexpr quint32 kStateHint = 2;
constexpr quint32 kGroupHint = 64;

class WindowHints : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!onX()) GTEST_SKIP() << "changes a window's X properties: the program's _xcb run";
    window_.create();
    id_ = static_cast<xcb_window_t>(window_.winId());
    connection_ = x11windows::detail::connect(nullptr);
    ASSERT_TRUE(connection_);
  }

  xcb_atom_t atom(const std::string& name) { return x11windows::detail::atom(connection_.get(), name); }
  // A round trip: what was sent on the connection before has been done by the server.
  static void sync(xcb_connection_t* connection) {
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  }
  // What Qt's own connection sent (the helpers write there) has been done too.
  static void syncQt() {
    auto* qt = static_cast<xcb_connection_t*>(
        QGuiApplication::platformNativeInterface()->nativeResourceForIntegration(QByteArrayLiteral("connection")));
    sync(qt);
  }

  void setStates(const States& names) {
    std::vector<xcb_atom_t> atoms;
    for (const std::string& name : names) atoms.push_back(atom(name));
    xcb_change_property(connection_.get(), XCB_PROP_MODE_REPLACE, id_, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
    sync(connection_.get());
  }
  States states() {
    syncQt();
    States names;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_.get(), xcb_get_property(connection_.get(), 0, id_, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64),
        nullptr);
    if (reply && reply->format == 32) {
      const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
      for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i) {
        xcb_get_atom_name_reply_t* name =
            xcb_get_atom_name_reply(connection_.get(), xcb_get_atom_name(connection_.get(), atoms[i]), nullptr);
        if (name) names.emplace_back(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name));
        std::free(name);
      }
    }
    std::free(reply);
    return names;
  }
  void setHints(const Hints& hints) {
    const quint32 values[9] = {hints.flags, hints.input, hints.state, 0, 0, 0, 0, 0, hints.group};
    xcb_change_property(connection_.get(), XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9,
                        values);
    sync(connection_.get());
  }
  Hints hints() {
    syncQt();
    Hints read = {};
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_.get(), xcb_get_property(connection_.get(), 0, id_, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9),
        nullptr);
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 36) {
      const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply));
      read = {values[0], values[1], values[2], values[8]};
    }
    std::free(reply);
    return read;
  }
  // As a manager says it holds the window (normal 1, minimised 3) or has let it go (withdrawn 0); none:
  // the property goes, as some managers let go.
  void setWmState(int state) {
    const xcb_atom_t wmState = atom("WM_STATE");
    if (state < 0) {
      xcb_delete_property(connection_.get(), id_, wmState);
    } else {
      const quint32 values[2] = {static_cast<quint32>(state), XCB_NONE};
      xcb_change_property(connection_.get(), XCB_PROP_MODE_REPLACE, id_, wmState, wmState, 32, 2, values);
    }
    sync(connection_.get());
  }

  QWindow window_;
  xcb_window_t id_ = XCB_NONE;
  x11windows::detail::Connection connection_{nullptr, xcb_disconnect};
};

TEST(WindowHintsOffX, NeitherHelperChangesAnythingWithoutAnXServer) {
  if (onX()) GTEST_SKIP() << "without an X server: the program's offscreen run";
  QWindow window;
  window.create();
  EXPECT_FALSE(platform::dropIconicState(&window));
  EXPECT_FALSE(platform::keepOutOfTaskBars(&window));
  EXPECT_FALSE(platform::dropIconicState(nullptr));
  EXPECT_FALSE(platform::keepOutOfTaskBars(nullptr));
  EXPECT_FALSE(platform::managerHoldsWindow(&window));
  // Nothing to wait for, told from the event loop all the same.
  int calls = 0;
  platform::ManagerReleaseWait wait(&window, 60000, [&] { ++calls; });
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(lumtest::processEventsUntil([&] { return calls == 1; }, 10000));
}

// Mapped so, the window would ask to be minimised; it keeps whatever else it asks for (the input hint
// says whether the manager may give it the keyboard).
TEST_F(WindowHints, TheIconicStateGoesAndTheWindowKeepsItsOtherStatesAndHints) {
  const quint32 group = 0x1234;
  const struct Case {
    const char* name;
    States states;
    Hints hints;
    bool changed;
    States statesAfter;
    quint32 stateAfter;
  } cases[] = {
      {"hidden and iconic", {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_STAYS_ON_TOP"},
       {kInputHint | kStateHint | kGroupHint, 0, 3, group}, true, {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STAYS_ON_TOP"},
       1},
      {"hidden only", {"_NET_WM_STATE_HIDDEN"}, {kInputHint | kGroupHint, 0, 0, group}, true, {}, 0},
      {"iconic only", {"_NET_WM_STATE_ABOVE"}, {kInputHint | kStateHint | kGroupHint, 0, 3, group}, true,
       {"_NET_WM_STATE_ABOVE"}, 1},
      // Without StateHint the initial state says nothing.
      {"an iconic state not given", {}, {kInputHint | kGroupHint, 0, 3, group}, false, {}, 3},
      {"neither", {"_NET_WM_STATE_ABOVE"}, {kInputHint | kStateHint | kGroupHint, 0, 1, group}, false,
       {"_NET_WM_STATE_ABOVE"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setStates(c.states);
    setHints(c.hints);
    EXPECT_EQ(platform::dropIconicState(&window_), c.changed);
    EXPECT_EQ(states(), c.statesAfter);
    const Hints after = hints();
    EXPECT_EQ(after.flags, c.hints.flags);
    EXPECT_EQ(after.input, c.hints.input) << "its input hint changed";
    EXPECT_EQ(after.state, c.stateAfter);
    EXPECT_EQ(after.group, group);
  }
}

TEST_F(WindowHints, KeptOutOfTaskBarsAndPagersTheWindowKeepsItsOtherStates) {
  const struct Case {
    const char* name;
    States states;
    bool changed;
    States statesAfter;
  } cases[] = {
      {"none", {}, true, {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}},
      {"another", {"_NET_WM_STATE_ABOVE"}, true,
       {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}},
      {"one of them", {"_NET_WM_STATE_SKIP_PAGER"}, true, {"_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_SKIP_TASKBAR"}},
      {"both", {"_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_SKIP_TASKBAR"}, false,
       {"_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_SKIP_TASKBAR"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setStates(c.states);
    EXPECT_EQ(platform::keepOutOfTaskBars(&window_), c.changed);
    EXPECT_EQ(states(), c.statesAfter);
  }
}

// Shown again, a window waits until the manager has let it go from before: while the manager holds it as
// shown, a map is no request the manager takes; one it holds minimised a map asks back.
TEST_F(WindowHints, TheManagerHoldsAWindowAsShownUntilItsStateSaysWithdrawnOrIsGone) {
  const struct Case {
    const char* name;
    int state;
    bool held;
  } cases[] = {
      {"never taken", -1, false}, {"normal", 1, true}, {"minimised", 3, false}, {"let go: withdrawn", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setWmState(c.state);
    EXPECT_EQ(platform::managerHoldsWindow(&window_), c.held);
  }
  EXPECT_FALSE(platform::managerHoldsWindow(nullptr));
}

TEST_F(WindowHints, AWaitForTheManagerEndsOnceItNoLongerHoldsTheWindowAsShownOrAtItsLimit) {
  const struct Case {
    const char* name;
    // What the manager says once the wait runs; none: nothing.
    std::function<void()> letGo;
    int limitMs;
  } cases[] = {
      {"withdrawn", [this] { setWmState(0); }, 60000},
      {"its state gone", [this] { setWmState(-1); }, 60000},
      {"minimised", [this] { setWmState(3); }, 60000},
      {"never said", nullptr, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setWmState(1);
    int calls = 0;
    platform::ManagerReleaseWait wait(&window_, c.limitMs, [&] { ++calls; });
    if (c.letGo) {
      // Held: the window is not let go by anything but the manager.
      setStates({"_NET_WM_STATE_ABOVE"});
      lumtest::settle(100);
      EXPECT_EQ(calls, 0) << "told while the manager held the window";
      c.letGo();
    }
    EXPECT_TRUE(lumtest::processEventsUntil([&] { return calls > 0; }, 10000)) << "never told";
    lumtest::settle(100);
    EXPECT_EQ(calls, 1);
  }
}

TEST_F(WindowHints, AWaitDeletedBeforeTheManagerLetsGoCallsNothing) {
  setWmState(1);
  int calls = 0;
  {
    platform::ManagerReleaseWait wait(&window_, 200, [&] { ++calls; });
  }
  setWmState(0);
  lumtest::settle(400);
  EXPECT_EQ(calls, 0);
}

}  // namespace
