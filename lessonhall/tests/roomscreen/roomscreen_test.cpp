// The classroom window's room screen: the seat row, a student's tile going up onto the stage over the
// courseware page, the teacher's tile over the page, and the help pop-up.
#include "launcherwindow.h"
#include "roomscreenfixture.h"
#include "trackingend.h"

#include "comfunction.h"
#include "launcherreports.h"
#include "messagecapture.h"
#include "xtoastloading.h"
#include "xbottomwidget.h"
#include "xclasshelpwidget.h"
#include "xstudentvideobg.h"
#include "xvideownd.h"
#include "xvideowndmgr.h"

#include <widgetkit/widgetkit.h>
#include <widgetkit/ximagebuttons.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <cmath>

namespace {

// The tracking logger the classroom window starts ends with the cases, while the home is there.
[[maybe_unused]] const bool kTrackingEnds = lumtest::endTrackingWithTheCases();

// A window below a top bar and beside a dock, as on most desktops: the stage, kept in screen points, is
// then elsewhere in the window than on the screen.
const QRect kAwayFromTheCorner(70, 45, 900, 640);

// Where the widget shows on the screen.
QRect onScreen(const QWidget* widget) {
  // Maps the widget's own origin to global coordinates and keeps its size, so a tile can be
  // compared directly with its stageRect, which the stage tests keep in screen points.
  return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// The window is resized three times; after each resize the six seat points must follow the formula
// below from the window's new global position. The global data must report the new window width
// and height, and every seat must have moved from the last layout.
TEST_F(RoomScreen, EveryResizeLaysTheSixSeatsOutAgainAndTheStoreKeepsTheWindowSize) {
  MediaRecordingRoom room;
  ASSERT_TRUE(shown(room));
  // Starts from 192 x 108 and fits it inside the scaled box keeping the ratio, so the expected
  // tile is the largest such size in the box; a 300 x 150 box, for example, gives 150 * 192 / 108
  // = 266, so 266 x 150.
  QSize seat(192, 108);
  seat.scale(static_cast<int>(ComFunction::scaledWidth(192)), static_cast<int>(ComFunction::scaledHeight(108)),
             Qt::KeepAspectRatio);
  // The three scaled heights are summed first and rounded once: adding 0.5 before truncating turns
  // 607.6 into 608 and 607.4 into 607.
  const int rowTop = static_cast<int>(ComFunction::scaledHeight(560) + ComFunction::scaledHeight(40) +
                                      ComFunction::scaledHeight(8) + 0.5);
  // Each geometry differs from the one before in both size and position, so that every seat must
  // move on every pass.
  const QRect geometries[] = {QRect(0, 0, 700, 500), QRect(30, 20, 640, 480), QRect(5, 40, 760, 520)};
  // Empty on the first pass, so the wait below also needs a non-empty seat list before it ends.
  QVector<QPoint> before;
  for (const QRect& geometry : geometries) {
    room.setGeometry(geometry);
    // Waits on three conditions together, so a layout left over from the previous size cannot
    // satisfy it.
    ASSERT_TRUE(processEventsUntil([&] {
      return XGlobalData::instance()->windowWidth == geometry.width() &&
             XGlobalData::instance()->windowHeight == geometry.height() && room.seatPoints() != before;
    })) << "no seat layout after the resize to " << geometry.width() << "x" << geometry.height();
    const QVector<QPoint> points = room.seatPoints();
    ASSERT_EQ(points.size(), 6);
    const QPoint origin = room.mapToGlobal(QPoint(66, rowTop));
    for (int index = 0; index < 6; ++index) {
      // Only the x of the mapped origin goes through scaledWidth; each further seat adds one
      // scaled seat width and one scaledWidth(16) gap, while y is compared unscaled.
      const double x = ComFunction::scaledWidth(origin.x()) + index * seat.width() + index * ComFunction::scaledWidth(16);
      // Adding 0.5 and truncating rounds half up, the same way rowTop is rounded.
      EXPECT_EQ(points[index], QPoint(static_cast<int>(x + 0.5), origin.y())) << "seat " << index;
      if (!before.isEmpty()) {
        EXPECT_NE(points[index], before[index]) << "seat " << index << " did not move";
      }
    }
    // The tile size published in the global data must be the ratio-kept seat size, not the raw
    // scaled box.
    EXPECT_EQ(XGlobalData::instance()->videoTileWidth, seat.width());
    EXPECT_EQ(XGlobalData::instance()->videoTileHeight, seat.height());
    before = points;
  }
}

// Runs once with tiles shown and once with them hidden. The tile's stage rectangle is set as soon
// as the stage signal arrives, but the tile moves only at the end of the closing door.
TEST_F(RoomScreen, AStudentGoesOnStageBehindTheClosedDoorAndStaysHiddenWhileTilesAreHidden) {
  for (const bool tilesHidden : {false, true}) {
    SCOPED_TRACE(tilesHidden ? "tiles hidden" : "tiles shown");
    MediaRecordingRoom room;
    room.initVideoWndMgr();
    QWidget* page = putPage(room, QSize(600, 300), 20);
    room.setGeometry(kAwayFromTheCorner);
    ASSERT_TRUE(shown(room));
    // Confirms the window is really away from the screen corner, so mixing window and screen
    // coordinates would show up as an offset.
    ASSERT_EQ(room.mapToGlobal(QPoint(0, 0)), kAwayFromTheCorner.topLeft());
    // Set before the tile exists, so the hidden state has to be applied when the tile reaches the
    // stage.
    room.videoWndMgr()->setWndHidden(tilesHidden);
    // Parented to the room, so Qt deletes it with the room at the end of each pass.
    auto* tile = new XVideoWnd(&room, false);
    tile->setPosition(1);
    tile->resize(40, 30);
    tile->move(1, 1);

    emit room.videoWndMgr()->sigStagePos(tile, 0.1f, 0.2f, 0.3f, 0.45f);
    const QPoint origin = page->mapToGlobal(QPoint(0, 0));
    // 600 * 0.1 + 0.5 = 60.5, 300 * 0.2 + 0.5 = 60.5; the sizes round up: 180.5 -> 181, 135.5 -> 136.
    const QRect stage(origin.x() + 60, origin.y() + 60, 181, 136);
    EXPECT_EQ(tile->stageRect(), stage) << "kept in screen points";
    EXPECT_EQ(tile->geometry(), QRect(1, 1, 40, 30)) << "the tile moves only once the door has closed";

    tile->openCloseDoorMovieEndSlot();  // the closing door's last frame
    EXPECT_EQ(onScreen(tile), stage) << "on the page where the stage is, not off by the window's position";
    EXPECT_EQ(tile->isVisible(), !tilesHidden);

    // The window lets go of the tile's movie end: a later door movie leaves it where the manager puts it.
    tile->move(2, 2);
    // The window has disconnected from this signal after the first end, so a second end must leave
    // the position the test just set.
    emit tile->sigMovieEnd(false);
    EXPECT_EQ(tile->pos(), QPoint(2, 2));
  }
}

// An end that does not come from a tile must change no tile geometry, even though this tile has a
// stage rectangle it could be moved to.
TEST_F(RoomScreen, AMovieEndFromSomethingOtherThanATileIsIgnored) {
  MediaRecordingRoom room;
  room.initVideoWndMgr();
  putPage(room, QSize(600, 300));
  ASSERT_TRUE(shown(room));
  auto* tile = new XVideoWnd(&room, false);
  tile->setGeometry(3, 4, 50, 40);
  tile->setStageRect(100, 100, 200, 150);
  // Invoked through the meta-object rather than from a signal, so sender() inside the slot is
  // null.
  QMetaObject::invokeMethod(&room, "movieEndSlot", Q_ARG(bool, false));
  EXPECT_EQ(tile->geometry(), QRect(3, 4, 50, 40));
}

// The point and size arrive in ten-thousandths of a 1000 x 500 page. With point (3333, 3333), x =
// 3333 * 1000 / 10000 = 333.3, which rounds up to 334, and y = 3333 * 500 / 10000 = 166.65, which
// rounds up to 167. A zero width or height falls back to the ratio-scaled 296 x 222 size.
TEST_F(RoomScreen, TheTeacherTileTakesTenThousandthsOfThePageAndADefaultSizeWhenItHasNone) {
  const QSize fallback = widgetkit::ratioScale(296, 222);
  const int title = widgetkit::smallRatioScale(40);
  struct Case {
    const char* name;
    QPoint point;
    QSize size;
    QPoint offset;  // from the page's position, before the title strip
    QSize tile;
  };
  // The page is 1000 x 500.
  const Case cases[] = {
      {"whole fractions", QPoint(1000, 2000), QSize(3000, 4000), QPoint(100, 100), QSize(300, 200)},
      {"parts of a pixel round up", QPoint(3333, 3333), QSize(3333, 3333), QPoint(334, 167), QSize(334, 167)},
      {"a point left of or above the page is its corner", QPoint(-5, -1), QSize(3000, 4000), QPoint(0, 0), QSize(300, 200)},
      {"no size", QPoint(1000, 1000), QSize(0, 0), QPoint(100, 50), fallback},
      {"no height", QPoint(1000, 1000), QSize(3000, 0), QPoint(100, 50), fallback},
  };
  // A page 40 points in from its container and one at the left edge take different ways to the
  // tile's x, shown in pageX below.
  for (const int gap : {40, 0}) {
    MediaRecordingRoom room;
    room.initVideoWndMgr();
    QWidget* page = putPage(room, QSize(1000, 500), gap);
    ASSERT_TRUE(shown(room));
    ASSERT_EQ(page->pos().x(), gap);
    // A page at the container's left edge is taken as centred on the desktop.
    const int pageX = gap != 0 ? gap
                               : (QGuiApplication::primaryScreen()->availableGeometry().width() -
                                  widgetkit::smallRatioScale(1234)) / 2;
    auto* tile = new XVideoWnd(&room, true);
    for (const Case& c : cases) {
      // Every case reuses the same tile, so each expected result must follow from that case's
      // signal alone. The expected y also adds the scaled title strip.
      emit room.videoWndMgr()->sigUpdateTeacherWndPos(tile, c.point, c.size);
      EXPECT_EQ(tile->size(), c.tile) << c.name << " gap " << gap;
      EXPECT_EQ(tile->pos(), QPoint(pageX + c.offset.x(), page->pos().y() + c.offset.y() + title))
          << c.name << " gap " << gap;
    }
  }
}

// The pop-up is created on the first call only. A later call shows the same widget at its first
// place. Clicking its button reports a classroom reload and then a room exit to the launcher, and
// hides the room.
TEST_F(RoomScreen, TheHelpPopUpIsMadeOnceAndItsButtonReloadsTheClassroom) {
  LauncherWindow launcher;
  // The launcher must be listening before the click, or the reports would have nowhere to go.
  ASSERT_TRUE(launcher.waitUntilListening());
  MediaRecordingRoom room;
  ASSERT_TRUE(shown(room));
  room.onClassHelp(500, 60);
  XClassHelpWidget* help = room.classHelpWidget();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  // The right edge lands on the given x, and y is the given 60 plus 20.
  EXPECT_EQ(help->pos(), QPoint(500 - help->width(), 80));
  help->hide();
  room.onClassHelp(300, 10);
  EXPECT_EQ(room.classHelpWidget(), help);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->pos(), QPoint(500 - help->width(), 80)) << "shown again where it was";

  // A mouse click only reaches a window that is exposed.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
  QTest::mouseClick(help->button(), Qt::LeftButton, Qt::NoModifier, help->button()->rect().center());
  // Waits for the last report so the comparison below sees both reports in order.
  ASSERT_TRUE(launcher.waitFor(LauncherWindow::line(launcherreports::roomExit())));
  const QList<QByteArray> expected = {LauncherWindow::line(launcherreports::reloadClassroom()),
                                      LauncherWindow::line(launcherreports::roomExit())};
  EXPECT_EQ(launcher.reports(), expected);
  EXPECT_FALSE(room.isVisible());
}

TEST_F(RoomScreen, OneWayLessonsHaveNoBottomBarAndTheirPageFillsTheScreenBelowTheTitle) {
  // Turns off the two-way mode, so the room is built with no bottom bar and therefore no seats.
  useLaunchDocument(false);
  MediaRecordingRoom room;
  room.initVideoWndMgr();
  room.initTitleBar();
  ASSERT_TRUE(shown(room));
  EXPECT_EQ(room.bottomWidget(), nullptr);
  EXPECT_TRUE(room.videoWndMgr()->seatRects().isEmpty());
  EXPECT_TRUE(room.seatBackgrounds().isEmpty());
  const int available = QGuiApplication::primaryScreen()->availableGeometry().height();
  // The content area takes the whole available screen height minus the scaled 40-point title.
  EXPECT_EQ(room.findChild<QWidget*>("contentWidget")->height(),
            available - static_cast<int>(ComFunction::scaledHeight(40)));
}

// The bottom bar's seat rectangles are in screen coordinates, while the manager's are relative to
// the window. With the corner at (20, 10), a seat at (100, 500) on screen becomes (80, 490).
TEST_F(RoomScreen, OnShowTheBottomBarsSixSeatsBecomeTheTilesSeatsRelativeToTheWindow) {
  MediaRecordingRoom room;
  room.initVideoWndMgr();
  room.initTitleBar();
  room.setGeometry(QRect(20, 10, 760, 560));
  ASSERT_TRUE(shown(room));
  XBottomWidget* bar = room.bottomWidget();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(processEventsUntil([&] { return room.videoWndMgr()->seatRects().size() == 6; }));
  const QList<QRect> screen = bar->seatRects();
  ASSERT_EQ(screen.size(), 6);
  const QPoint corner = room.geometry().topLeft();
  for (int index = 0; index < 6; ++index) {
    EXPECT_EQ(room.videoWndMgr()->seatRects()[index], screen[index].translated(-corner)) << "seat " << index;
    // The room keeps the bar's own seat widgets, and each one shows the picture numbered like its
    // seat.
    EXPECT_EQ(room.seatBackgrounds()[index], bar->seatTiles()[index]);
    EXPECT_EQ(room.seatBackgrounds()[index]->picture(), index);
  }
}

TEST_F(RoomScreen, TheSeatOverlayStandsInWhileItsStudentIsOnStageAndGoesWhenTheStudentComesDown) {
  for (const bool tilesHidden : {false, true}) {
    SCOPED_TRACE(tilesHidden ? "tiles hidden" : "tiles shown");
    MediaRecordingRoom room;
    room.initVideoWndMgr();
    room.initTitleBar();
    putPage(room, QSize(600, 300));
    room.setGeometry(kAwayFromTheCorner);
    ASSERT_TRUE(shown(room));
    ASSERT_EQ(room.mapToGlobal(QPoint(0, 0)), kAwayFromTheCorner.topLeft());
    // Seat backgrounds appear only after the bottom bar has laid them out, so the test waits for
    // all six.
    ASSERT_TRUE(processEventsUntil([&] { return room.seatBackgrounds().size() == 6; }));
    room.videoWndMgr()->setWndHidden(tilesHidden);
    auto* tile = new XVideoWnd(&room, false);
    tile->setPosition(2);
    XStudentVideoBG* seat = room.seatBackgrounds()[2];

    emit room.videoWndMgr()->sigStagePos(tile, 0.1f, 0.2f, 0.3f, 0.45f);
    EXPECT_FALSE(seat->overlay()->isVisible()) << "the seat stays as it is while the door closes";
    tile->openCloseDoorMovieEndSlot();
    // The seat's picture stands in for the student, whether or not the tiles are hidden.
    EXPECT_TRUE(seat->overlay()->isVisible());
    EXPECT_EQ(onScreen(tile), tile->stageRect());
    EXPECT_EQ(tile->isVisible(), !tilesHidden);
    // Only the seat whose student went up shows its overlay.
    for (int other : {0, 1, 3, 4, 5}) EXPECT_FALSE(room.seatBackgrounds()[other]->overlay()->isVisible()) << other;

    // Going down stage removes the overlay straight away, with no door movie to wait for.
    emit room.videoWndMgr()->sigDownStage(tile);
    EXPECT_FALSE(seat->overlay()->isVisible());
  }
}

TEST_F(RoomScreen, TheTitleBarsBarrageButtonAsksThePageForTheBarrageState) {
  lumtest::MessageCapture messages;
  RecordingPage page;
  MediaRecordingRoom room;
  room.initTitleBar();
  // Qt warns "No such slot" when a connection by name fails, so any unresolved title-bar
  // connection fails the test here.
  EXPECT_FALSE(messages.saw("No such slot")) << messages.messages().join('\n').toStdString();
  ASSERT_TRUE(shown(room));
  auto* button = room.findChild<XBorderImage*>("m_pBtnBarrage");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&room));

  // No page yet: nothing to ask.
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
  room.setCoursewarePage(&page);
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
  // Exactly one call is recorded: the click made before the page was set asked nothing.
  EXPECT_EQ(page.calls, QStringList{"onRQBarrageState {}"});
}

TEST_F(RoomScreen, TheTitleBarsHelpButtonOpensTheHelpPopUpUnderItsCorner) {
  MediaRecordingRoom room;
  room.initTitleBar();
  ASSERT_TRUE(shown(room));
  auto* button = room.findChild<XBorderImage*>("m_pBtnHelp");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&room));
  EXPECT_EQ(room.classHelpWidget(), nullptr);
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
  XClassHelpWidget* help = room.classHelpWidget();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  const QPoint corner = button->mapToGlobal(QPoint(button->width(), button->height()));
  // The pop-up's right edge meets the button's lower right corner, and it sits 20 points below it,
  // the same 20 that onClassHelp(500, 60) added to reach y 80.
  EXPECT_EQ(help->pos(), QPoint(corner.x() - help->width(), corner.y() + 20));
}

TEST_F(RoomScreen, BackFromANetworkDropThePageFetchesItsStateAgain) {
  RecordingPage page;
  MediaRecordingRoom room;
  room.show();
  room.startRecoverLoading();
  room.stopRecoverLoading();  // no page: only the notice goes
  EXPECT_FALSE(room.loadingToast()->isVisible());
  room.setCoursewarePage(&page);
  room.startRecoverLoading();
  // Starting the recovery asks nothing of the page; only stopping it does.
  EXPECT_TRUE(page.calls.isEmpty());
  room.stopRecoverLoading();
  // Stopping the recovery asks the page to fetch its state exactly once and hides the notice.
  EXPECT_EQ(page.calls, QStringList{"pullImage"});
  EXPECT_FALSE(room.loadingToast()->isVisible());
}

TEST_F(RoomScreen, TheTrackingRecordCarriesThePagesPageNumberWhenThereIsAPage) {
  RecordingPage page;
  MediaRecordingRoom room;
  page.page = 7;
  room.setCoursewarePage(&page);
  // The caller's own field of that name gives way; each record holds the page number of its moment.
  TrackingFiles before = trackingFiles();
  room.sendDotEvent("RQ_PAGE_1", {{"pagination", "99"}});
  std::string after = trackingTextSince(before);
  EXPECT_NE(after.find("RQ_PAGE_1"), std::string::npos) << after;
  EXPECT_NE(after.find("\"pagination\" : \"7\""), std::string::npos) << after;
  // The caller's "99" must not appear anywhere in the new text.
  EXPECT_EQ(after.find("\"99\""), std::string::npos) << after;
  // Changing the page between the two records shows that the number is read when each record is
  // sent.
  page.page = 8;
  before = trackingFiles();
  room.sendDotEvent("RQ_PAGE_2");
  after = trackingTextSince(before);
  EXPECT_NE(after.find("RQ_PAGE_2"), std::string::npos) << after;
  EXPECT_NE(after.find("\"pagination\" : \"8\""), std::string::npos) << after;
}

}  // namespace
