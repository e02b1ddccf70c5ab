// A window that asks nothing over another program window: it leaves the focus where it is and, over a
// minimised window, waits off the screen until that window is back. On the X display (the _xcb runs, under
// each window manager of the students' desktops) the states are asked of the X server.
#include "eventloopwait.h"
#include "widgetkit/xpassivewindow.h"
#include "x11windows.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

namespace {

bool onX() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// Shown by Qt and by the window system: a passive window can be shown to Qt and held off the screen.
bool onScreen(const QWidget* window) {
  const QWindow* native = window->windowHandle();
  if (!window->isVisible() || !native || !native->isVisible()) return false;
  return !onX() || x11windows::viewable(window->winId());
}

// A notice as the classroom makes them: a frameless tool window of the owner's (a toast: a tool tip).
QWidget* notice(QWidget* owner, Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint) {
  auto* window = new QWidget(owner, flags);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->resize(200, 80);
  XPassiveWindow::follow(window);
  return window;
}

class PassiveWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    owner_.setGeometry(200, 150, 700, 450);
    owner_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner_));
  }
  void TearDown() override {
    for (QWidget* child : owner_.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
  }

  void minimise() {
    owner_.showMinimized();
    if (onX()) {
      ASSERT_TRUE(lumtest::processEventsUntil(
          [&] { return x11windows::wmState(owner_.winId()) == x11windows::kIconicState; }, 10000))
          << "the manager did not minimise the owner";
    }
    ASSERT_TRUE(owner_.windowState().testFlag(Qt::WindowMinimized));
  }
  // As the student does: through the task bar on a desktop.
  void restore() {
    if (onX()) {
      const QString failure = x11windows::activateAsTaskBar(owner_.winId());
      ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);
      ASSERT_TRUE(lumtest::processEventsUntil([&] { return x11windows::viewable(owner_.winId()); }, 10000))
          << "the owner did not come back";
    } else {
      owner_.showNormal();
    }
  }

  // After what happened to it while the owner was away: the owner restored, the window back on the
  // screen with it, or, once closed or hidden meanwhile, nowhere.
  void restoreAndExpect(QPointer<QWidget>& shown, bool shows) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NO_FATAL_FAILURE(restore());
    if (shows) {
      ASSERT_FALSE(shown.isNull());
      EXPECT_TRUE(lumtest::processEventsUntil([&] { return onScreen(shown); }, 10000)) << "it stayed off the screen";
      EXPECT_FALSE(XPassiveWindow::of(shown)->heldOffScreen());
    } else {
      lumtest::settle(300);
      EXPECT_TRUE(shown.isNull() || !onScreen(shown)) << "it showed after all";
    }
  }

  QWidget owner_;
};

TEST_F(PassiveWindow, LeavesTheFocusOnTheWindowItShowsOver) {
  if (!onX()) GTEST_SKIP() << "asks the X server which window has the focus: the program's _xcb run";
  owner_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&owner_));
  ASSERT_TRUE(lumtest::processEventsUntil([&] { return x11windows::inputFocus() == owner_.winId(); }, 10000));
  QPointer<QWidget> shown = notice(&owner_);
  shown->move(owner_.geometry().center());
  shown->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
  lumtest::settle(300);
  if (x11windows::managerRuns()) {
    EXPECT_EQ(x11windows::activeWindow(), owner_.winId()) << "the manager made the notice the active window";
  }
  EXPECT_EQ(x11windows::inputFocus(), owner_.winId()) << "the notice took the keyboard's focus";
}

// Shown while the owner is minimised: off the screen, the owner left minimised; what happens before the
// owner is back decides whether it shows then.
TEST_F(PassiveWindow, OverAMinimisedWindowItWaitsForTheWindowToBeBack) {
  if (onX() && !x11windows::managerRuns()) GTEST_SKIP() << "a window is minimised by a window manager: none runs here";
  const struct Case {
    const char* name;
    std::function<void(QPointer<QWidget>&)> meanwhile;
    bool shows;
  } cases[] = {
      {"left shown", [](QPointer<QWidget>&) {}, true},
      {"hidden meanwhile", [](QPointer<QWidget>& w) { w->hide(); }, false},
      {"hidden and shown again", [](QPointer<QWidget>& w) { w->hide(); w->show(); }, true},
      {"closed meanwhile", [](QPointer<QWidget>& w) { w->close(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(minimise());
    QPointer<QWidget> shown = notice(&owner_);
    shown->show();
    EXPECT_TRUE(shown->isVisible()) << "shown, as far as its owner's code can tell";
    EXPECT_TRUE(XPassiveWindow::of(shown)->heldOffScreen());
    if (onX()) {
      // Long enough for a manager to have mapped it and brought the owner back.
      lumtest::settle(1000);
      EXPECT_EQ(x11windows::wmState(owner_.winId()), x11windows::kIconicState) << "it brought its owner back";
    }
    EXPECT_FALSE(onScreen(shown)) << "it showed over the minimised window";
    c.meanwhile(shown);
    ASSERT_NO_FATAL_FAILURE(restoreAndExpect(shown, c.shows));
    delete shown;
  }
}

// Showing when the owner gets minimised: it goes off the screen with the owner (no manager hides a tool
// tip with its owner, some leave no window of the owner's on the desktop), Qt still counting it as shown,
// and comes back with the owner, unless it went meanwhile.
TEST_F(PassiveWindow, ShowingWhenTheWindowGetsMinimisedItGoesOffTheScreenUntilTheWindowIsBack) {
  if (onX() && !x11windows::managerRuns()) GTEST_SKIP() << "a window is minimised by a window manager: none runs here";
  const struct Case {
    const char* name;
    Qt::WindowFlags flags;
    std::function<void(QPointer<QWidget>&)> meanwhile;
    bool shows;
  } cases[] = {
      {"a notice", Qt::Tool | Qt::FramelessWindowHint, [](QPointer<QWidget>&) {}, true},
      // As a toast is made: mapped past the manager, which sees nothing of it.
      {"a tool tip", Qt::ToolTip | Qt::WindowStaysOnTopHint, [](QPointer<QWidget>&) {}, true},
      {"a tool tip whose time ran out meanwhile", Qt::ToolTip | Qt::WindowStaysOnTopHint,
       [](QPointer<QWidget>& w) { w->close(); }, false},
      {"a notice hidden meanwhile", Qt::Tool | Qt::FramelessWindowHint, [](QPointer<QWidget>& w) { w->hide(); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPointer<QWidget> shown = notice(&owner_, c.flags);
    shown->move(owner_.geometry().center());
    shown->show();
    ASSERT_TRUE(lumtest::processEventsUntil([&] { return onScreen(shown); }, 10000)) << "it did not show";

    ASSERT_NO_FATAL_FAILURE(minimise());
    if (onX()) {
      // Long enough for the manager to have done what it does with the owner's windows.
      lumtest::settle(1000);
      EXPECT_EQ(x11windows::wmState(owner_.winId()), x11windows::kIconicState) << "it brought its owner back";
    }
    EXPECT_FALSE(onScreen(shown)) << "it stayed on the screen over the desktop";
    EXPECT_TRUE(shown->isVisible() && !shown->isHidden()) << "its owner's code takes it as hidden";
    EXPECT_TRUE(XPassiveWindow::of(shown)->heldOffScreen());
    c.meanwhile(shown);
    ASSERT_NO_FATAL_FAILURE(restoreAndExpect(shown, c.shows));
    delete shown;
  }
}

}  // namespace
