// The classroom's title bar (clock, connection state, buttons), the bottom seat bar, and the window step
// that builds them.
#include "busrecorder.h"
#include "roomresources.h"
#include "trackingend.h"

#include "comfunction.h"
#include "devservice/classroomapi.h"
#include "devservice/server.h"
#include "xbottomwidget.h"
#include "xdtclassroom.h"
#include "xglobaldata.h"
#include "xstudenttitlewidget.h"
#include "xstudenttitlewidgetui.h"
#include "xstudentvideobg.h"

#include <widgetkit/widgetkit.h>
#include <widgetkit/xclickablelabels.h>
#include <widgetkit/xmessageboxes.h>
#include <widgetkit/ximagebuttons.h>

#include <QApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <limits>

namespace {

// The tracking logger the classroom window starts ends with the cases, while the home is there.
[[maybe_unused]] const bool kTrackingEnds = lumtest::endTrackingWithTheCases();

// Seconds of the fixed clock. Every case sets the service stamp to kNow less its age, so only
// differences from it matter.
constexpr qint64 kNow = 1765000000;

// The title bar on a clock that stands still at kNow.
class FixedClockTitle : public xstudentTitleWidget {
 protected:
  // Overriding the clock makes the counter depend only on the difference, the stamp's age and the
  // ticks run.
  qint64 currentSeconds() const override { return kNow; }
};

QString timeText(const xstudentTitleWidget& title) { return title.ui()->timeLabel()->text(); }

// Takes the first argument, the published state, of each timeState event in order.
std::vector<int> timeStates(const BusRecorder& recorder) {
  std::vector<int> states;
  for (const QVariantList& args : recorder.events()) states.push_back(args.value(0).toInt());
  return states;
}

// Each row's counter is diffTime plus the stamp's age plus one per tick: -120 + 0 + 1 = -119, -180
// + 60 + 2 = -118, -2 + 3 = 1. The time shows the counter's absolute value as hours and minutes,
// so 119 s and 68 s show 00:01 and 3666 s shows 01:01. allTime shows in whole minutes: 2700 as 45,
// and a negative length as 0. State 0 is published once while the counter is negative, and state 1
// once, on the first tick that makes it positive.
TEST(TitleClock, CountsDownBeforeTheLessonAndUpInItPublishingTheStartOnce) {
  struct Case {
    const char* name;
    int diffTime;
    qint64 stampAge;  // seconds between the service's stamp and now
    int allTime;
    int ticks;
    int counter;
    const char* text;
    std::vector<int> states;
  } cases[] = {
      {"two minutes to go", -120, 0, 2700, 1, -119, "课节时长：45分钟 | 距上课：00:01", {0}},
      {"the stamp's age counts", -180, 60, 2700, 2, -118, "课节时长：45分钟 | 距上课：00:01", {0}},
      {"starts on the first positive tick", -2, 0, 0, 3, 1, "课节时长：0分钟 | 已上课：00:00", {0, 1}},
      {"later ticks publish nothing more", -2, 0, 1800, 70, 68, "课节时长：30分钟 | 已上课：00:01", {0, 1}},
      {"an hour in", 3665, 0, 3000, 1, 3666, "课节时长：50分钟 | 已上课：01:01", {1}},
      {"a negative length shows 0 minutes", 10, 0, -60, 1, 11, "课节时长：0分钟 | 已上课：00:00", {1}},
  };
  for (const Case& c : cases) {
    BusRecorder recorder("timeState");
    FixedClockTitle title;
    // Only the ticks of the table: the bar's own second timer must not add one on a slow machine.
    title.timer()->stop();
    title.setTitleMessage(QStringLiteral("Unit 3"), c.diffTime, kNow - c.stampAge);
    title.setAllTime(c.allTime);
    // Ticks run by calling onTimeOut directly, once per table tick.
    for (int tick = 0; tick < c.ticks; ++tick) title.onTimeOut();
    QCoreApplication::processEvents();
    EXPECT_EQ(title.counter(), c.counter) << c.name;
    EXPECT_EQ(timeText(title), QString::fromUtf8(c.text)) << c.name;
    EXPECT_EQ(timeStates(recorder), c.states) << c.name;
    // The title given to setTitleMessage is shown unchanged in every row.
    EXPECT_EQ(title.ui()->titleLabel()->text(), QStringLiteral("Unit 3")) << c.name;
  }
}

// The service's difference and stamp take any value. Their sum wraps in 32 bits as the stamp does; the
// time left before the start (the sum's negation) and the ticks past the largest int carry on without
// wrapping. The clock shows the time of day of the seconds: 2^31 s is 24855 days and 03:14:08.
TEST(TitleClock, ExtremeDifferencesAndStampsNeverOverflow) {
  // Rows at the int limits. A top difference plus one tick gives kTop + 1 as a 64-bit counter.
  // kBottom plus one tick leaves 2^31 - 1 s before the start, shown as 03:14.
  constexpr int kTop = std::numeric_limits<int>::max();
  constexpr int kBottom = std::numeric_limits<int>::min();
  struct Case {
    const char* name;
    int diffTime;
    qint64 stampAge;
    int ticks;
    qint64 counter;
    const char* text;
    std::vector<int> states;
  } cases[] = {
      {"the top, one tick past it", kTop, 0, 1, qint64(kTop) + 1, "课节时长：0分钟 | 已上课：03:14", {1}},
      {"the top less eight, ten ticks", kTop - 8, 0, 10, qint64(kTop) + 2, "课节时长：0分钟 | 已上课：03:14", {1}},
      {"the bottom: 2^31 s left", kBottom, 0, 1, qint64(kBottom) + 1, "课节时长：0分钟 | 距上课：03:14", {0}},
      {"the bottom through the stamp", -1, qint64(kBottom) + 1, 1, qint64(kBottom) + 1, "课节时长：0分钟 | 距上课：03:14", {0}},
      // A sum past the top wraps to the bottom, as the stamp's 32 bits do.
      {"the top and a second of age", kTop, 1, 1, qint64(kBottom) + 1, "课节时长：0分钟 | 距上课：20:45", {1}},
      {"nothing", 0, 0, 1, 1, "课节时长：0分钟 | 已上课：00:00", {1}},
      {"one second", 1, 0, 60, 61, "课节时长：0分钟 | 已上课：00:01", {1}},
      {"a second to go", -1, 0, 1, 0, "课节时长：0分钟 | 距上课：00:00", {0}},
  };
  for (const Case& c : cases) {
    BusRecorder recorder("timeState");
    FixedClockTitle title;
    title.timer()->stop();
    title.setTitleMessage(QStringLiteral("Unit 3"), c.diffTime, kNow - c.stampAge);
    for (int tick = 0; tick < c.ticks; ++tick) title.onTimeOut();
    QCoreApplication::processEvents();
    EXPECT_EQ(title.counter(), c.counter) << c.name;
    EXPECT_EQ(timeText(title), QString::fromUtf8(c.text)) << c.name;
    EXPECT_EQ(timeStates(recorder), c.states) << c.name;
  }
}

// A fresh bar already runs its own 1000 ms timer and shows no elapsed time yet. An empty title
// leaves the previous title on the label.
TEST(TitleClock, StartsItsOwnSecondTimerAndKeepsTheTitleWhenGivenNone) {
  FixedClockTitle title;
  ASSERT_NE(title.timer(), nullptr);
  EXPECT_TRUE(title.timer()->isActive());
  EXPECT_EQ(title.timer()->interval(), 1000);
  EXPECT_EQ(timeText(title), QString::fromUtf8("已上课：00:00"));
  title.setTitleMessage(QStringLiteral("Unit 3"), 0, kNow);
  title.setTitleMessage(QString(), 0, kNow);
  EXPECT_EQ(title.ui()->titleLabel()->text(), QStringLiteral("Unit 3"));
  // A length given once stays when a later one is not positive.
  title.setAllTime(600);
  title.setAllTime(0);
  title.onTimeOut();
  EXPECT_TRUE(timeText(title).startsWith(QString::fromUtf8("课节时长：10分钟"))) << timeText(title).toStdString();
}

// setTitleMessage with a difference of 3 at kNow starts the counter at 3. The first tick reaches 4
// and changes nothing, and the second reaches 5, where the connection state and quality are read
// from XGlobalData. Disconnected shows grey whatever the quality; connected shows the ping, green
// below 700 and red from 700 up.
TEST(TitleSignal, EveryFifthSecondShowsTheLongConnectionsStateAndPing) {
  useRoomPictures();
  const QString size = QString::number(widgetkit::smallRatioScale(14));
  struct Case {
    int connected;
    int quality;
    const char* text;
    const char* picture;
    const char* colour;
  } cases[] = {
      {0, 300, "已断开", "/teacherTitleBar/ic_wl_none", "#AEAEAEFF"},
      {1, 699, "Ping:699", "/teacherTitleBar/ic_wl_fine", "rgba(0,255,0,1)"},
      {1, 700, "Ping:700", "/teacherTitleBar/ic_wl_bad", "rgba(255,0,0,1)"},
      {1, 5000, "Ping:5000", "/teacherTitleBar/ic_wl_bad", "rgba(255,0,0,1)"},
  };
  XGlobalData* data = XGlobalData::instance();
  for (const Case& c : cases) {
    FixedClockTitle title;
    title.setTitleMessage(QString(), 3, kNow);
    // The state before the tick is the opposite one, so a missed update shows.
    data->scsConnected = c.connected ? 0 : 1;
    data->scsQualityLevel = 10;
    title.onTimeOut();  // counter 4: no update
    // Sets the label directly from the opposite state, so before differs from the row's expected
    // text and only the fifth-second tick can produce it.
    title.ui()->updateSignal(data->scsConnected, 10);
    const QString before = title.ui()->signalLabel()->text();
    data->scsConnected = c.connected;
    data->scsQualityLevel = c.quality;
    title.onTimeOut();  // counter 5
    EXPECT_NE(before, QString::fromUtf8(c.text));
    EXPECT_EQ(title.ui()->signalLabel()->text(), QString::fromUtf8(c.text)) << c.text;
    EXPECT_EQ(title.ui()->signalPicture()->imagePath(), QLatin1String(c.picture)) << c.text;
    EXPECT_EQ(title.ui()->signalLabel()->styleSheet(),
              QString("font-size:%1px;font-family:微软雅黑;color:%2;").arg(size, QLatin1String(c.colour)))
        << c.text;
  }
  // Leaves the shared global disconnected for the tests that follow.
  data->scsConnected = 0;
}

// Sizes are widgetkit-scaled design sizes, and the right-hand strip must list its widgets in one
// fixed order.
TEST(TitleBar, TheStripHoldsItsPartsInOrderWithTheirPicturesAndTexts) {
  useRoomPictures();
  FixedClockTitle title;
  xstudentTitleWidgetUI* ui = title.ui();
  EXPECT_EQ(ui->objectName(), QStringLiteral("toolWndlabel"));
  EXPECT_EQ(ui->size(), widgetkit::ratioScale(1366, 40));
  EXPECT_TRUE(ui->styleSheet().startsWith(".xstudentTitleWidgetUI{border-image:url(")) << ui->styleSheet().toStdString();
  EXPECT_TRUE(ui->styleSheet().contains("young/pic_db"));
  const QString labelStyle =
      QString("font-size:%1px;font-family:微软雅黑;font-weight:500;color:rgba(255,255,255,1);").arg(widgetkit::smallRatioScale(14));
  EXPECT_EQ(ui->titleLabel()->styleSheet(), labelStyle);
  EXPECT_EQ(ui->timeLabel()->styleSheet(), labelStyle);
  EXPECT_EQ(ui->signalLabel()->text(), QString::fromUtf8("已断开"));
  EXPECT_EQ(ui->findChild<QWidget*>("widget")->size(), widgetkit::ratioScale(715, 40));

  QWidget* right = ui->findChild<QWidget*>("titleRightTextLabel");
  ASSERT_NE(right, nullptr);
  QStringList order;
  // Only layout items holding a widget are listed, so spacers and stretches do not enter the
  // order.
  for (int i = 0; i < right->layout()->count(); ++i)
    if (QWidget* w = right->layout()->itemAt(i)->widget()) order << w->objectName();
  EXPECT_EQ(order, QStringList({"signalPicture", "m_pLabelSignal", "m_pBtnBarrage", "m_pBtnHelp", "m_pBtnMin",
                                "m_pBtnReload", "m_pBtnClose"}));
  const struct {
    XBorderImage* button;
    const char* picture;
  } buttons[] = {{ui->barrageButton(), "/barrage/ic_dmsz"},
                 {ui->helpButton(), "/teacherTitleBar/ic_help"},
                 {ui->minButton(), "/ic_sx"},
                 {ui->reloadButton(), "/ic_full"},
                 {ui->closeButton(), "/ic_close"}};
  for (const auto& b : buttons) EXPECT_EQ(b.button->imagePath(), QLatin1String(b.picture));
  // Visibility is only meaningful once the bar is shown, and the reload button must stay hidden
  // even then.
  title.resize(ui->size());
  title.show();
  EXPECT_FALSE(ui->reloadButton()->isVisible());
  EXPECT_TRUE(ui->closeButton()->isVisible());
  // The drawn pictures give the buttons their size.
  EXPECT_FALSE(ui->closeButton()->size().isEmpty());
}

TEST(TitleBar, ButtonsReportCloseMinimiseBarrageAndTheHelpButtonsBottomRightCorner) {
  useRoomPictures();
  FixedClockTitle title;
  title.resize(title.ui()->size());
  title.move(40, 30);
  title.show();
  // Clicks are sent only after the window is exposed, so the buttons have their laid-out positions
  // when the help corner is computed.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&title));
  QSignalSpy close(&title, &xstudentTitleWidget::onSignalClose);
  QSignalSpy mini(&title, &xstudentTitleWidget::onSignalMini);
  QSignalSpy barrage(&title, &xstudentTitleWidget::onSigBarrage);
  QSignalSpy help(&title, &xstudentTitleWidget::onSignalClassHelp);
  xstudentTitleWidgetUI* ui = title.ui();
  QTest::mouseClick(ui->closeButton(), Qt::LeftButton);
  QTest::mouseClick(ui->minButton(), Qt::LeftButton);
  QTest::mouseClick(ui->barrageButton(), Qt::LeftButton);
  QTest::mouseClick(ui->helpButton(), Qt::LeftButton);
  ASSERT_EQ(close.count(), 1);
  EXPECT_TRUE(close[0][0].toBool());
  EXPECT_EQ(mini.count(), 1);
  EXPECT_EQ(barrage.count(), 1);
  ASSERT_EQ(help.count(), 1);
  XBorderImage* button = ui->helpButton();
  // The help signal carries the help button's global bottom-right corner. With the bar moved to
  // (40, 30), its x lies past 40 plus one button width.
  const QPoint corner = button->mapToGlobal(QPoint(button->width(), button->height()));
  EXPECT_EQ(QPoint(help[0][0].toInt(), help[0][1].toInt()), corner);
  EXPECT_GT(corner.x(), 40 + button->width());
}

// Seat n shows picture n, and seatRects reports each seat's picture label as a global rectangle.
// Each rectangle starts right of the previous one's right edge, so the seats run left to right
// without overlap.
TEST(BottomBar, SixSeatsInOrderWhosePictureAreasAreTheSeatRectangles) {
  useRoomPictures();
  XBottomWidget bar;
  bar.resize(1200, 160);
  bar.move(20, 500);
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  const QList<XStudentVideoBG*> tiles = bar.seatTiles();
  ASSERT_EQ(tiles.size(), 6);
  const QList<QRect> rects = bar.seatRects();
  ASSERT_EQ(rects.size(), 6);
  for (int n = 0; n < 6; ++n) {
    EXPECT_EQ(tiles[n]->picture(), n);
    EXPECT_EQ(tiles[n]->pictureLabel()->imagePath(), QString("/videoWidget/pic_%1").arg(n));
    const QWidget* area = tiles[n]->pictureLabel();
    EXPECT_EQ(rects[n], QRect(area->mapToGlobal(QPoint(0, 0)), area->size())) << n;
    EXPECT_FALSE(rects[n].isEmpty());
    if (n > 0) {
      EXPECT_GT(rects[n].left(), rects[n - 1].right()) << n;
    }
  }
  auto* picture = bar.findChild<XBorderLabel*>("bottomPicture");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->imagePath(), QStringLiteral("/pic_zbj_xsq"));
  // Behind the seats, at the bar's bottom.
  EXPECT_EQ(picture->mapTo(&bar, QPoint(0, picture->height())).y(), bar.height());
}

// Each case starts a local server with the classroom API and loads a launch document whose apphost
// points at it. TearDown deletes any XMessageBox left as a top-level window, so a box from one
// case does not surface in the next.
class TitleBarRoom : public ::testing::Test {
 protected:
  void SetUp() override {
    api_ = devservice::installClassroomApi(server_);
    server_.start();
    useRoomPictures();
  }
  void TearDown() override {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (qobject_cast<XMessageBox*>(widget)) delete widget;
  }
  void useLaunchDocument(bool duplex, int diffTime, int allTime) {
    // The document's timeStamp is the current second, kept in documentTime_ by the assignment
    // inside arg, so a case can bound the counter by the seconds gone since. duplexMode is 1 or 0.
    const QString document =
        QString(R"({"apphost":"%1","lumuss":"c00kie","liveInfo":{"liveId":2002,"courseId":88,"unitName":"Unit 7 Animals",)"
                R"("diffTime":%2,"allTime":%3,"timeStamp":%4},"curUserInfo":{"userUid":7001},)"
                R"("sdk":{"sdkType":1,"duplexMode":%5,"token":"t","appId":"0123456789abcdef0123456789abcdef"}})")
            .arg(QString::fromStdString(server_.baseUrl()))
            .arg(diffTime)
            .arg(allTime)
            .arg(documentTime_ = QDateTime::currentSecsSinceEpoch())
            .arg(duplex ? 1 : 0);
    XGlobalData::instance()->iniLiveRoomData(document);
  }
  // Height of the primary screen's available area, which the page area and the bottom bar share
  // below the title.
  static int available() { return QGuiApplication::primaryScreen()->availableGeometry().height(); }

  devservice::Server server_;
  std::shared_ptr<devservice::ClassroomApi> api_;
  qint64 documentTime_ = 0;
};

// One-way lessons get no bottom bar, and the page area takes all of the available height below the
// scaled 40-pixel title.
TEST_F(TitleBarRoom, OneWayLessonsGetTheTitleAndAPageAreaDownToTheScreensBottom) {
  useLaunchDocument(false, -600, 2400);
  BusRecorder recorder("timeState");
  XDTClassRoom room;
  room.initTitleBar();
  QCoreApplication::processEvents();
  const Qt::WindowFlags flags = room.windowFlags();
  for (Qt::WindowType flag : {Qt::FramelessWindowHint, Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
                              Qt::WindowMaximizeButtonHint})
    EXPECT_TRUE(flags.testFlag(flag)) << flag;
  EXPECT_TRUE(room.styleSheet().startsWith(".XDTClassRoom{border-image:url(")) << room.styleSheet().toStdString();
  EXPECT_TRUE(room.styleSheet().endsWith("/resources/1rx/young/pic_bg.png\")}")) << room.styleSheet().toStdString();
  EXPECT_EQ(room.bottomWidget(), nullptr);
  EXPECT_EQ(room.findChild<XBottomWidget*>(), nullptr);
  const int title = static_cast<int>(ComFunction::scaledHeight(40));
  EXPECT_EQ(room.findChild<QWidget*>("titleWidget")->height(), title);
  EXPECT_EQ(room.findChild<QWidget*>("docmentWnd")->height(), available() - title);

  xstudentTitleWidget* bar = room.titleWidget();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->parentWidget(), room.findChild<QWidget*>("titleWidget"));
  EXPECT_EQ(bar->ui()->titleLabel()->text(), QStringLiteral("Unit 7 Animals"));
  // Ten minutes to go when the document was written, less the seconds gone since (and a tick of the
  // bar's own timer in them).
  EXPECT_LE(bar->counter(), -600 + static_cast<int>(QDateTime::currentSecsSinceEpoch() - documentTime_) + 1);
  // The counter cannot fall below -600, because the stamp is now or earlier and ticks only add.
  EXPECT_GE(bar->counter(), -600);
  // State 0 is published once, because the lesson starts 600 s after the document.
  EXPECT_EQ(timeStates(recorder), std::vector<int>{0});
  bar->onTimeOut();
  // allTime 2400 s shows as 40 minutes, with the time still before the start.
  EXPECT_TRUE(timeText(*bar).startsWith(QString::fromUtf8("课节时长：40分钟 | 距上课：00:"))) << timeText(*bar).toStdString();
  ASSERT_NE(room.beanSoundPlayer(), nullptr);
  // The bean sound player is owned by the room window.
  EXPECT_EQ(room.beanSoundPlayer()->parent(), &room);
}

// Duplex lessons fix the page area at a scaled 560, and the bottom bar takes the rest: the
// available height less the title and the page.
TEST_F(TitleBarRoom, DuplexLessonsPutSixSeatsUnderTheFixedPageArea) {
  useLaunchDocument(true, 30, 1800);
  XDTClassRoom room;
  room.initTitleBar();
  const int title = static_cast<int>(ComFunction::scaledHeight(40));
  const int page = static_cast<int>(ComFunction::scaledHeight(560));
  EXPECT_EQ(room.findChild<QWidget*>("docmentWnd")->height(), page);
  XBottomWidget* bottom = room.bottomWidget();
  ASSERT_NE(bottom, nullptr);
  EXPECT_EQ(bottom->height(), available() - title - page);
  EXPECT_EQ(bottom->window(), &room);
  EXPECT_EQ(bottom->seatTiles().size(), 6);
  room.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&room));
  EXPECT_TRUE(bottom->isVisible());
  for (const QRect& rect : bottom->seatRects()) {
    EXPECT_FALSE(rect.isEmpty());
    // Every seat lies at or below the page area's bottom edge in global coordinates.
    EXPECT_GE(rect.top(), room.mapToGlobal(QPoint(0, title + page)).y());
  }
}

// Closing only opens a confirmation box, found among the visible top-level widgets, and the room
// stays visible.
TEST_F(TitleBarRoom, TheTitleBarsButtonsMinimiseTheWindowAndAskBeforeLeaving) {
  useLaunchDocument(false, 30, 1800);
  XDTClassRoom room;
  room.initTitleBar();
  room.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&room));
  emit room.titleWidget()->ui()->onBtnClose();
  XMessageBox* box = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* candidate = qobject_cast<XMessageBox*>(widget); candidate && candidate->isVisible()) box = candidate;
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(room.isVisible());
  emit room.titleWidget()->ui()->onBtnMin();
  QCoreApplication::processEvents();
  // The minimise signal leaves the window minimised once events are processed.
  EXPECT_TRUE(room.windowState().testFlag(Qt::WindowMinimized));
}

}  // namespace
