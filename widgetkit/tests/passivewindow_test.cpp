// A window that asks nothing over another program window: it leaves the focus where it is and, over a
// minimised window, waits off the screen until that window is back. On the X display (the _xcb runs, under
// each window manager of the students' desktops) the states are asked of the X server.
#include "eventloopwait.h"
#include "widgetkit/xframeanimations.h"
#include "widgetkit/xpassivewindow.h"
#include "widgetkit/xshadows.h"
#include "widgetkit/xtoasts.h"
#include "x11windows.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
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

// Kept out of task bars or pagers, as far as the manager has either: a manager takes a state it does not
// announce off a window (awesome has no pager).
bool keptOut(const QWidget* window, const char* state) {
  return !x11windows::managerSupports(state) || x11windows::hasNetWmState(window->winId(), state);
}

// A notice as the classroom makes them: a frameless tool window of the owner's (a toast: a tool tip).
QWidget* notice(QWidget* owner, Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint) {
  auto* window = new QWidget(owner, flags);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->resize(200, 80);
  XPassiveWindow::follow(window);
  return window;
}

// How the owner gets minimised: by the program itself, or by the manager at another program's request
// (a task bar, a title bar the manager does not draw), which the program learns of only from the manager.
enum class Minimised { ByTheProgram, FromATaskBar };

const char* nameOf(Minimised way) {
  return way == Minimised::ByTheProgram ? "minimised by the program" : "minimised from a task bar";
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

  void minimise(Minimised way) {
    if (way == Minimised::FromATaskBar) {
      ASSERT_TRUE(onX()) << "another program minimises a window through the manager of an X display";
      const QString failure = x11windows::minimiseAsTaskBar(owner_.winId());
      ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);
    } else {
      owner_.showMinimized();
    }
    if (onX()) {
      ASSERT_TRUE(lumtest::processEventsUntil(
          [&] { return x11windows::wmState(owner_.winId()) == x11windows::kIconicState; }, 10000))
          << "the manager did not minimise the owner";
    }
    // From a task bar the program learns of it from the manager, a moment later.
    ASSERT_TRUE(lumtest::processEventsUntil([&] { return owner_.windowState().testFlag(Qt::WindowMinimized); }, 10000));
  }
  // As the student does: through the task bar on a desktop.
  void restore() {
    if (onX()) {
      const QString failure = x11windows::activateAsTaskBar(owner_.winId());
      ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);
      ASSERT_TRUE(lumtest::processEventsUntil([&] { return x11windows::restored(owner_.winId()); }, 10000))
          << "the owner did not come back";
    } else {
      owner_.showNormal();
    }
  }
  // Restored as the X server has it, and staying so: a window that maps asking to be minimised has the
  // manager minimise it with its whole family, its owner included.
  void expectOwnerStaysRestored() {
    if (!onX()) return;
    lumtest::settle(500);
    EXPECT_TRUE(x11windows::restored(owner_.winId())) << "the owner was minimised again";
  }

  // After what happened to it while the owner was away: the owner restored, the window back on the
  // screen with it, or, once closed or hidden meanwhile, nowhere.
  void restoreAndExpect(QPointer<QWidget>& shown, bool shows) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NO_FATAL_FAILURE(restore());
    if (shows) {
      ASSERT_FALSE(shown.isNull());
      EXPECT_TRUE(lumtest::processEventsUntil([&] { return shown && onScreen(shown); }, 10000))
          << "it stayed off the screen";
      ASSERT_FALSE(shown.isNull());
      EXPECT_FALSE(XPassiveWindow::of(shown)->heldOffScreen());
      if (onX()) {
        EXPECT_TRUE(x11windows::shownNotMinimised(shown->winId())) << "it came back minimised";
      }
    } else {
      lumtest::settle(300);
      EXPECT_TRUE(shown.isNull() || !onScreen(shown)) << "it showed after all";
    }
    expectOwnerStaysRestored();
    if (shows && shown && onX()) {
      EXPECT_TRUE(x11windows::shownNotMinimised(shown->winId())) << "it went with the owner";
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

// The windows of it that the manager manages (a notice, a frame animation in its own window, a shade) are
// listed by no task bar or pager beside the window they show over: each asks so before it is mapped, each
// time (a manager forgets a window's states once it is withdrawn), and the manager keeps what it honours.
TEST_F(PassiveWindow, TheWindowsTheManagerManagesStayOutOfTaskBarsAndPagers) {
  if (!onX()) GTEST_SKIP() << "asks the X server what the windows ask for: the program's _xcb run";
  const struct Case {
    const char* name;
    std::function<QWidget*(QWidget& owner)> show;
  } cases[] = {
      {"a notice",
       [](QWidget& owner) -> QWidget* {
         QWidget* window = notice(&owner);
         window->show();
         return window;
       }},
      {"a frame animation in its own window",
       [](QWidget& owner) -> QWidget* {
         auto* gif = new xSequenceFrame(&owner);
         gif->setSize(240, 160);
         gif->start();
         gif->findChild<QTimer*>("frameTimer")->stop();
         return gif;
       }},
      {"a frame animation over a shade",
       [](QWidget& owner) -> QWidget* {
         auto* gif = new xSequenceFrame(&owner);
         gif->setSize(240, 160);
         gif->setShadowWindow(owner.geometry().adjusted(40, 40, -40, -40));
         gif->start();
         gif->findChild<QTimer*>("frameTimer")->stop();
         return gif->window();
       }},
  };
  const auto listedNowhere = [](QWidget* window) {
    return keptOut(window, "_NET_WM_STATE_SKIP_TASKBAR") && keptOut(window, "_NET_WM_STATE_SKIP_PAGER");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPointer<QWidget> shown = c.show(owner_);
    for (const char* time : {"shown", "shown again"}) {
      SCOPED_TRACE(time);
      ASSERT_TRUE(lumtest::processEventsUntil([&] { return onScreen(shown); }, 10000)) << "it did not show";
      // Once the manager has taken it, whatever it does with the window's states then.
      lumtest::settle(300);
      EXPECT_TRUE(listedNowhere(shown)) << "a task bar or pager lists it";
      shown->hide();
      // Shown again once the manager has let it go (it clears a window's states as it does).
      ASSERT_TRUE(lumtest::processEventsUntil(
          [&] { return !x11windows::viewable(shown->winId()) && x11windows::wmState(shown->winId()) == 0; }, 10000));
      shown->show();
    }
    delete shown;
  }
}

// Hidden and shown again at once, as a notice that ends and starts again is: the manager may not have let
// the window go yet when it is mapped again (it takes the window's states off as it lets it go, and a map
// it sees while it still holds the window is no request to it). Each time the window shows, and out of
// task bars and pagers.
TEST_F(PassiveWindow, HiddenAndShownAgainAtOnceItShowsAndStaysOutOfTaskBarsEachTime) {
  if (!onX()) GTEST_SKIP() << "asks the X server what the windows ask for: the program's _xcb run";
  const struct Case {
    const char* name;
    std::function<QWidget*(QWidget& owner)> show;
  } cases[] = {
      {"a notice",
       [](QWidget& owner) -> QWidget* {
         QWidget* window = notice(&owner);
         window->move(owner.geometry().center());
         window->show();
         return window;
       }},
      {"a frame animation in its own window",
       [](QWidget& owner) -> QWidget* {
         auto* gif = new xSequenceFrame(&owner);
         gif->setSize(240, 160);
         gif->move(owner.geometry().center());
         gif->start();
         gif->findChild<QTimer*>("frameTimer")->stop();
         return gif;
       }},
  };
  // Taken by the manager, which keeps it in its normal state (without one, mapped is all there is).
  const bool managed = x11windows::managerRuns();
  const auto shows = [managed](QWidget* window) {
    return onScreen(window) && (!managed || x11windows::wmState(window->winId()) == x11windows::kNormalState);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPointer<QWidget> shown = c.show(owner_);
    ASSERT_TRUE(lumtest::processEventsUntil([&] { return shows(shown); }, 10000)) << "it did not show";
    for (int time = 1; time <= 20; ++time) {
      SCOPED_TRACE(time);
      shown->hide();
      shown->show();
      EXPECT_TRUE(lumtest::processEventsUntil([&] { return shows(shown); }, 10000)) << "it did not show again";
      // Once the manager has taken it, whatever it does with the window's states then.
      lumtest::settle(300);
      EXPECT_TRUE(x11windows::viewable(shown->winId())) << "it went again";
      EXPECT_TRUE(keptOut(shown, "_NET_WM_STATE_SKIP_TASKBAR")) << "a task bar lists it";
      EXPECT_TRUE(keptOut(shown, "_NET_WM_STATE_SKIP_PAGER")) << "a pager lists it";
      if (HasFailure()) break;
    }
    delete shown;
    if (HasFailure()) break;
  }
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
  for (const Minimised way : {Minimised::ByTheProgram, Minimised::FromATaskBar}) {
    if (way == Minimised::FromATaskBar && !onX()) continue;
    SCOPED_TRACE(nameOf(way));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_NO_FATAL_FAILURE(minimise(way));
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
}

// Showing when the owner gets minimised: it goes off the screen with the owner (no manager hides a tool
// tip with its owner, some leave no window of the owner's on the desktop), Qt still counting it as shown,
// and comes back with the owner, unless it went meanwhile, minimise after minimise. The manager minimises
// the owner's managed windows with it and Qt keeps that on each one's own window: a window of those that
// mapped so would ask to be minimised, and the manager would minimise its whole family with it, the owner
// at once again.
class PassiveWindowShowing : public PassiveWindow {
 protected:
  struct Case {
    const char* name;
    // Shows it over the owner; returns its window.
    std::function<QWidget*(QWidget& owner)> show;
    // While the owner is minimised the first time; null: nothing. Whether it comes back after it.
    std::function<void(QPointer<QWidget>&)> meanwhile;
    bool backAfterMeanwhile;
    // Once the owner is back the first time, after which it shows; null: nothing.
    std::function<void(QPointer<QWidget>&)> onceBack;
  };

  static QWidget* plain(QWidget& owner, Qt::WindowFlags flags) {
    QWidget* window = notice(&owner, flags);
    window->move(owner.geometry().center());
    window->show();
    return window;
  }
  // The widget library's own, as the programs show them, each held on its frame or before its end.
  static QWidget* animation(QWidget& owner) {
    auto* gif = new xSequenceFrame(&owner);
    gif->setSize(240, 160);
    gif->setMaxImageCount(12);
    gif->move(owner.geometry().center());
    gif->start();
    gif->findChild<QTimer*>("frameTimer")->stop();
    return gif;
  }
  static QWidget* animationOverAShade(QWidget& owner) {
    auto* gif = new xSequenceFrame(&owner);
    gif->setSize(240, 160);
    gif->setMaxImageCount(12);
    gif->setShadowWindow(owner.geometry().adjusted(40, 40, -40, -40));
    gif->start();
    gif->findChild<QTimer*>("frameTimer")->stop();
    return gif->window();
  }
  static QWidget* shade(QWidget& owner) {
    auto* shade = new CShadeWidget(&owner);
    XPassiveWindow::follow(shade);
    QRect over = owner.geometry().adjusted(40, 40, -40, -40);
    shade->Show(over, nullptr, QSize());
    shade->move(over.topLeft());
    return shade;
  }
  static QWidget* toast(QWidget& owner) {
    auto* toast = new XToastWidget(&owner);
    toast->setToastText(QStringLiteral("a toast"));
    toast->findChild<QTimer*>("toastLifetime")->stop();
    toast->setGeometry(owner.geometry());
    toast->show();
    return toast;
  }

  void showMinimiseAndRestoreThrice(Minimised way) {
    if (onX() && !x11windows::managerRuns()) GTEST_SKIP() << "a window is minimised by a window manager: none runs here";
    if (way == Minimised::FromATaskBar && !onX())
      GTEST_SKIP() << "another program minimises a window through the manager of an X display: the program's _xcb run";
    const auto hide = [](QPointer<QWidget>& w) { w->hide(); };
    const auto showAgain = [](QPointer<QWidget>& w) { w->show(); };
    const auto close = [](QPointer<QWidget>& w) { w->close(); };
    const auto timeRunsOut = [](QPointer<QWidget>& w) { w->findChild<QTimer*>("toastLifetime")->start(0); };
    const Case cases[] = {
        {"a notice", [](QWidget& o) { return plain(o, Qt::Tool | Qt::FramelessWindowHint); }, nullptr, true, nullptr},
        // As a toast is made: mapped past the manager, which sees nothing of it.
        {"a tool tip", [](QWidget& o) { return plain(o, Qt::ToolTip | Qt::WindowStaysOnTopHint); }, nullptr, true,
         nullptr},
        {"a tool tip whose time ran out meanwhile", [](QWidget& o) { return plain(o, Qt::ToolTip | Qt::WindowStaysOnTopHint); },
         close, false, nullptr},
        {"a notice hidden meanwhile", [](QWidget& o) { return plain(o, Qt::Tool | Qt::FramelessWindowHint); }, hide,
         false, nullptr},
        // Its code shows it again once the owner is back: it is not held then.
        {"a notice hidden meanwhile and shown again once the owner is back",
         [](QWidget& o) { return plain(o, Qt::Tool | Qt::FramelessWindowHint); }, hide, false, showAgain},
        {"a frame animation in its own window", animation, nullptr, true, nullptr},
        {"a frame animation over a shade", animationOverAShade, nullptr, true, nullptr},
        {"a shade", shade, nullptr, true, nullptr},
        {"a shade hidden meanwhile and shown again once the owner is back", shade, hide, false, showAgain},
        {"a toast", toast, nullptr, true, nullptr},
        {"a toast whose time ran out meanwhile", toast, timeRunsOut, false, nullptr},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      QPointer<QWidget> shown = c.show(owner_);
      ASSERT_TRUE(lumtest::processEventsUntil([&] { return onScreen(shown); }, 10000)) << "it did not show";
      bool shows = true;
      for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE(cycle);
        const bool held = shows;
        ASSERT_NO_FATAL_FAILURE(minimise(way));
        if (onX()) {
          // Long enough for the manager to have done what it does with the owner's windows.
          lumtest::settle(500);
          EXPECT_EQ(x11windows::wmState(owner_.winId()), x11windows::kIconicState) << "it brought its owner back";
        }
        EXPECT_TRUE(shown.isNull() || !onScreen(shown)) << "it stayed on the screen over the desktop";
        if (held) {
          EXPECT_TRUE(shown->isVisible() && !shown->isHidden()) << "its owner's code takes it as hidden";
          EXPECT_TRUE(XPassiveWindow::of(shown)->heldOffScreen());
        }
        if (cycle == 1 && c.meanwhile) {
          c.meanwhile(shown);
          shows = c.backAfterMeanwhile;
        }
        ASSERT_NO_FATAL_FAILURE(restoreAndExpect(shown, shows));
        if (cycle == 1 && c.onceBack) {
          c.onceBack(shown);
          shows = true;
          EXPECT_TRUE(lumtest::processEventsUntil([&] { return onScreen(shown); }, 10000)) << "it did not show again";
          if (onX()) {
            EXPECT_TRUE(x11windows::shownNotMinimised(shown->winId())) << "it showed minimised";
          }
          expectOwnerStaysRestored();
        }
      }
      delete shown;
    }
  }
};

TEST_F(PassiveWindowShowing, WhenTheProgramMinimisesTheWindowItGoesOffTheScreenUntilTheWindowIsBack) {
  showMinimiseAndRestoreThrice(Minimised::ByTheProgram);
}

TEST_F(PassiveWindowShowing, WhenATaskBarMinimisesTheWindowItGoesOffTheScreenUntilTheWindowIsBack) {
  showMinimiseAndRestoreThrice(Minimised::FromATaskBar);
}

}  // namespace
