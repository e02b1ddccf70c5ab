// The classroom window's room screen: the seat row, a student's tile going up onto the stage over the
// courseware page, the teacher's tile over the page, and the help pop-up.
#include "launcherwindow.h"
#include "recordingroom.h"
#include "roomresources.h"

#include "comfunction.h"
#include "devservice/classroomapi.h"
#include "devservice/logupload.h"
#include "devservice/server.h"
#include "eventloopwait.h"
#include "launcherreports.h"
#include "xbottomwidget.h"
#include "xclasshelpwidget.h"
#include "xstudentvideobg.h"
#include "xglobaldata.h"
#include "xvideownd.h"
#include "xvideowndmgr.h"

#include <widgetkit/widgetkit.h>
#include <widgetkit/ximagebuttons.h>

#include <QApplication>
#include <QBoxLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using lumtest::processEventsUntil;

namespace {

const char kCookie[] = "lumuss-cookie-0123456789abcdef";

class RoomScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    devservice::installClassroomApi(server_);
    devservice::LogUploadOptions upload;
    upload.requiredCookie = kCookie;
    devservice::installLogUpload(server_, upload);
    server_.start();
    useLaunchDocument(true);
    useRoomPictures();
  }
  void TearDown() override { QApplication::closeAllWindows(); }

  void useLaunchDocument(bool duplex) {
    const QString document =
        QString(R"({"apphost":"%1","lumuss":"%2","liveInfo":{"liveId":2002,"courseId":88},)"
                R"("curUserInfo":{"userUid":7001},"sdk":{"sdkType":1,"duplexMode":%3,"token":"t0ken"}})")
            .arg(QString::fromStdString(server_.baseUrl()), kCookie)
            .arg(duplex ? 1 : 0);
    XGlobalData::instance()->iniLiveRoomData(document);
  }

  // A stand-in for the courseware page of the given size in the window's page container; a left gap
  // puts it away from the container's left edge.
  static QWidget* putPage(XDTClassRoom& room, QSize size, int leftGap = 0) {
    auto* container = room.findChild<QWidget*>("docmentWnd");
    auto* layout = qobject_cast<QBoxLayout*>(container->layout());
    if (leftGap > 0) layout->addSpacing(leftGap);
    auto* page = new QWidget(container);
    page->setFixedSize(size);
    layout->addWidget(page, 0, Qt::AlignLeft | Qt::AlignTop);
    return page;
  }

  static bool shown(XDTClassRoom& room) {
    room.show();
    return processEventsUntil([&] { return room.isVisible() && room.testAttribute(Qt::WA_Mapped); });
  }

  devservice::Server server_;
};

TEST_F(RoomScreen, EveryResizeLaysTheSixSeatsOutAgainAndTheStoreKeepsTheWindowSize) {
  MediaRecordingRoom room;
  ASSERT_TRUE(shown(room));
  QSize seat(192, 108);
  seat.scale(static_cast<int>(ComFunction::scaledWidth(192)), static_cast<int>(ComFunction::scaledHeight(108)),
             Qt::KeepAspectRatio);
  const int rowTop = static_cast<int>(ComFunction::scaledHeight(560) + ComFunction::scaledHeight(40) +
                                      ComFunction::scaledHeight(8) + 0.5);
  const QRect geometries[] = {QRect(0, 0, 700, 500), QRect(30, 20, 640, 480), QRect(5, 40, 760, 520)};
  QVector<QPoint> before;
  for (const QRect& geometry : geometries) {
    room.setGeometry(geometry);
    ASSERT_TRUE(processEventsUntil([&] {
      return XGlobalData::instance()->windowWidth == geometry.width() &&
             XGlobalData::instance()->windowHeight == geometry.height() && room.seatPoints() != before;
    })) << "no seat layout after the resize to " << geometry.width() << "x" << geometry.height();
    const QVector<QPoint> points = room.seatPoints();
    ASSERT_EQ(points.size(), 6);
    const QPoint origin = room.mapToGlobal(QPoint(66, rowTop));
    for (int index = 0; index < 6; ++index) {
      const double x = ComFunction::scaledWidth(origin.x()) + index * seat.width() + index * ComFunction::scaledWidth(16);
      EXPECT_EQ(points[index], QPoint(static_cast<int>(x + 0.5), origin.y())) << "seat " << index;
      if (!before.isEmpty()) {
        EXPECT_NE(points[index], before[index]) << "seat " << index << " did not move";
      }
    }
    EXPECT_EQ(XGlobalData::instance()->videoTileWidth, seat.width());
    EXPECT_EQ(XGlobalData::instance()->videoTileHeight, seat.height());
    before = points;
  }
}

TEST_F(RoomScreen, AStudentGoesOnStageBehindTheClosedDoorAndStaysHiddenWhileTilesAreHidden) {
  for (const bool tilesHidden : {false, true}) {
    SCOPED_TRACE(tilesHidden ? "tiles hidden" : "tiles shown");
    MediaRecordingRoom room;
    room.initVideoWndMgr();
    QWidget* page = putPage(room, QSize(600, 300), 20);
    ASSERT_TRUE(shown(room));
    room.videoWndMgr()->setWndHidden(tilesHidden);
    auto* tile = new XVideoWnd(&room, false);
    tile->setPosition(1);
    tile->resize(40, 30);
    tile->move(1, 1);

    emit room.videoWndMgr()->sigStagePos(tile, 0.1f, 0.2f, 0.3f, 0.45f);
    const QPoint origin = page->mapToGlobal(QPoint(0, 0));
    // 600 * 0.1 + 0.5 = 60.5, 300 * 0.2 + 0.5 = 60.5; the sizes round up: 180.5 -> 181, 135.5 -> 136.
    const QRect stage(origin.x() + 60, origin.y() + 60, 181, 136);
    EXPECT_EQ(tile->stageRect(), stage);
    EXPECT_EQ(tile->geometry(), QRect(1, 1, 40, 30)) << "the tile moves only once the door has closed";

    tile->openCloseDoorMovieEndSlot();  // the closing door's last frame
    EXPECT_EQ(tile->geometry(), stage);
    EXPECT_EQ(tile->isVisible(), !tilesHidden);

    // The window lets go of the tile's movie end: a later door movie leaves it where the manager puts it.
    tile->move(2, 2);
    emit tile->sigMovieEnd(false);
    EXPECT_EQ(tile->pos(), QPoint(2, 2));
  }
}

TEST_F(RoomScreen, AMovieEndFromSomethingOtherThanATileIsIgnored) {
  MediaRecordingRoom room;
  room.initVideoWndMgr();
  putPage(room, QSize(600, 300));
  ASSERT_TRUE(shown(room));
  auto* tile = new XVideoWnd(&room, false);
  tile->setGeometry(3, 4, 50, 40);
  tile->setStageRect(100, 100, 200, 150);
  QMetaObject::invokeMethod(&room, "movieEndSlot", Q_ARG(bool, false));
  EXPECT_EQ(tile->geometry(), QRect(3, 4, 50, 40));
}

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
      emit room.videoWndMgr()->sigUpdateTeacherWndPos(tile, c.point, c.size);
      EXPECT_EQ(tile->size(), c.tile) << c.name << " gap " << gap;
      EXPECT_EQ(tile->pos(), QPoint(pageX + c.offset.x(), page->pos().y() + c.offset.y() + title))
          << c.name << " gap " << gap;
    }
  }
}

TEST_F(RoomScreen, TheHelpPopUpIsMadeOnceAndItsButtonReloadsTheClassroom) {
  LauncherWindow launcher;
  ASSERT_TRUE(launcher.waitUntilListening());
  MediaRecordingRoom room;
  ASSERT_TRUE(shown(room));
  room.onClassHelp(500, 60);
  XClassHelpWidget* help = room.classHelpWidget();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->pos(), QPoint(500 - help->width(), 80));
  help->hide();
  room.onClassHelp(300, 10);
  EXPECT_EQ(room.classHelpWidget(), help);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->pos(), QPoint(500 - help->width(), 80)) << "shown again where it was";

  ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
  QTest::mouseClick(help->button(), Qt::LeftButton, Qt::NoModifier, help->button()->rect().center());
  ASSERT_TRUE(launcher.waitFor(LauncherWindow::line(launcherreports::roomExit())));
  const QList<QByteArray> expected = {LauncherWindow::line(launcherreports::reloadClassroom()),
                                      LauncherWindow::line(launcherreports::roomExit())};
  EXPECT_EQ(launcher.reports(), expected);
  EXPECT_FALSE(room.isVisible());
}

TEST_F(RoomScreen, OneWayLessonsHaveNoBottomBarAndTheirPageFillsTheScreenBelowTheTitle) {
  useLaunchDocument(false);
  MediaRecordingRoom room;
  room.initVideoWndMgr();
  room.initTitleBar();
  ASSERT_TRUE(shown(room));
  EXPECT_EQ(room.bottomWidget(), nullptr);
  EXPECT_TRUE(room.videoWndMgr()->seatRects().isEmpty());
  EXPECT_TRUE(room.seatBackgrounds().isEmpty());
  const int available = QGuiApplication::primaryScreen()->availableGeometry().height();
  EXPECT_EQ(room.findChild<QWidget*>("contentWidget")->height(),
            available - static_cast<int>(ComFunction::scaledHeight(40)));
}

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
    EXPECT_EQ(room.seatBackgrounds()[index], bar->seatTiles()[index]);
    EXPECT_EQ(room.seatBackgrounds()[index]->picture(), index);
  }
}

}  // namespace
