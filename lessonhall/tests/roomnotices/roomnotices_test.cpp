// The classroom window's notices: toasts, the remote-login box, the loading notice, the show-or-hide box,
// the reward animations with their sounds, and the tracking record.
#include "launcherwindow.h"
#include "roomresources.h"
#include "trackingend.h"
#include "trackingfiles.h"

#include "comfunction.h"
#include "devservice/classroomapi.h"
#include "devservice/logupload.h"
#include "devservice/server.h"
#include "dotlog.h"
#include "launcherreports.h"
#include "screenpixels.h"
#include "x11windows.h"
#include "xdtclassroom.h"
#include "xglobaldata.h"
#include "xlogger.h"
#include "xmediaplayer.h"
#include "xtoastloading.h"
#include "xvideownd.h"
#include "xwebvideoplayer.h"

#include <platform/desktopcomposition.h>
#include <widgetkit/xframeanimations.h>
#include <widgetkit/xmessageboxes.h>
#include <widgetkit/xshadows.h>
#include <widgetkit/xtoasts.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMap>
#include <QMediaPlayer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <limits>

using lumtest::processEventsUntil;
using lumtest::TrackingFiles;
using lumtest::trackingFiles;
using lumtest::trackingTextSince;

namespace {

// The tracking logger the classroom window starts ends with the cases, while the home is there.
[[maybe_unused]] const bool kTrackingEnds = lumtest::endTrackingWithTheCases();

const char kCookie[] = "lumuss-cookie-0123456789abcdef";
// What the window system and the classroom's painting may take at most, four of these programs side by
// side on two busy cores under the sanitizers: a bound that only keeps a broken case from hanging.
constexpr int kLoadedLimitMs = 30000;
constexpr quint64 kOwnUid = 7001;

class RoomNotices : public ::testing::Test {
 protected:
  void SetUp() override {
    api_ = devservice::installClassroomApi(server_);
    devservice::LogUploadOptions upload;
    upload.requiredCookie = kCookie;
    devservice::installLogUpload(server_, upload);
    server_.start();
    const QString document =
        QString(R"({"apphost":"%1","lumuss":"%2","liveInfo":{"liveId":2002,"courseId":88},)"
                R"("curUserInfo":{"userUid":%3},"sdk":{"sdkType":1,"duplexMode":1,"token":"t","appId":"0123456789abcdef0123456789abcdef"}})")
            .arg(QString::fromStdString(server_.baseUrl()), kCookie)
            .arg(kOwnUid);
    XGlobalData::instance()->iniLiveRoomData(document);
    useRoomPictures();
  }
  void TearDown() override {
    QApplication::closeAllWindows();
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (qobject_cast<XMessageBox*>(widget) || qobject_cast<CShadeWidget*>(widget)) widget->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // A seat's tile in the classroom, below the page, for what a tile shows over the classroom.
  static XVideoWnd* addTile(XDTClassRoom& room) {
    auto* tile = new XVideoWnd(&room, false);
    tile->setGeometry(400, 450, 192, 108);
    return tile;
  }
  // The classroom with a seat's tile, shown and active as the student has it.
  static void showActiveWithTile(XDTClassRoom& room, XVideoWnd*& tile) {
    room.initTitleBar();
    tile = addTile(room);
    room.show();
    room.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&room));
  }
  // What the classroom and a tile show over the classroom; each returns what it showed.
  static xSequenceFrame* playClassReward(XDTClassRoom& room) {
    room.playAllBeanGif();
    return room.beanAnimation();
  }
  static xSequenceFrame* playTileBeans(XVideoWnd& tile) {
    tile.onPlayerBeanCount(3);
    const QList<xSequenceFrame*> own = tile.findChildren<xSequenceFrame*>(QString(), Qt::FindDirectChildrenOnly);
    return own.isEmpty() || !own.last()->isWindow() ? nullptr : own.last();
  }
  static QWidget* showLoadingNotice(XDTClassRoom& room) {
    room.startRecoverLoading();
    return room.loadingToast();
  }
  static QWidget* showMicrophoneNotice(XDTClassRoom& room) {
    room.connectToast(true);
    return room.connectToastWidget();
  }
  // Shown, and its window shown by the window system: a window can be shown to Qt and held off the screen.
  static bool onScreen(const QWidget* widget) {
    const QWindow* native = widget->window()->windowHandle();
    return widget->isVisible() && native && native->isVisible();
  }
  static int occurrences(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
  }
  // The texts of a box's labels and buttons.
  static QStringList texts(QWidget* box) {
    QStringList found;
    for (QObject* child : box->findChildren<QObject*>()) {
      if (auto* label = qobject_cast<QLabel*>(child)) found << label->text();
      if (auto* button = qobject_cast<QAbstractButton*>(child)) found << button->text();
    }
    return found;
  }

  devservice::Server server_;
  std::shared_ptr<devservice::ClassroomApi> api_;
};

TEST_F(RoomNotices, AToastCoversTheWindowWithSixteenCharactersOnTheFirstLineAndFifteenAfter) {
  XDTClassRoom room;
  room.setGeometry(10, 20, 700, 500);
  room.showToast(QString());
  EXPECT_TRUE(room.findChildren<XToastWidget*>().isEmpty());
  const QString text = QString::fromUtf8("一二三四五六七八九十") + "abcdefghij" + QString::fromUtf8("一二三四五六七八九十") + "0123456789";
  ASSERT_EQ(text.size(), 40);
  room.showToast(text);
  room.showToast(QStringLiteral("short"));
  const QList<XToastWidget*> toasts = room.findChildren<XToastWidget*>();
  ASSERT_EQ(toasts.size(), 2);
  EXPECT_EQ(toasts[0]->geometry(), QRect(10, 20, 700, 500));
  QStringList shown;
  for (QLabel* label : toasts[0]->findChildren<QLabel*>()) shown << label->text();
  const QStringList lines = shown.filter("\n").value(0).split('\n');
  ASSERT_EQ(lines.size(), 3) << shown.join('|').toStdString();
  EXPECT_EQ(lines[0].size(), 16);
  EXPECT_EQ(lines[1].size(), 15);
  EXPECT_EQ(lines[2].size(), 9);
  EXPECT_EQ(lines.join(QString()), text);
}

// Without a compositing manager (Xvfb, a plain window manager, a remote desktop) the X server shows the
// transparent pixels of a translucent window black. As the screen shows it, the toast and a reward
// animation's shade leave the page as it was around their text and their animation.
TEST_F(RoomNotices, OnAnXDisplayWithoutACompositorTheToastAndTheRewardShadeLeaveThePageAsItWas) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "reads the screen of a real X server: the program's _xcb run";
  if (platform::translucentWindowsComposed())
    GTEST_SKIP() << "needs a display without a compositor: a compositing manager runs on this one";
  XDTClassRoom room;
  // Whole on the screen inside any manager's frame.
  room.setGeometry(0, 0, 1200, 660);
  room.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&room));
  QWidget* page = room.findChild<QWidget*>("docmentWnd");
  ASSERT_NE(page, nullptr);
  const QImage own =
      room.grab(QRect(page->mapTo(&room, QPoint(0, 0)), page->size())).toImage().convertToFormat(QImage::Format_RGB32);
  // Where the manager has placed the window by then.
  QRect area;
  ASSERT_TRUE(processEventsUntil(
      [&] {
        area = QRect(page->mapToGlobal(QPoint(0, 0)), page->size());
        return screenpixels::at(area) == own;
      },
      10000))
      << "the page is on the screen";
  const QImage before = screenpixels::at(area);
  ASSERT_NE(before.pixel(4, 4) & 0xFFFFFF, 0u) << "a page that is not black already";

  room.showToast(QString::fromUtf8("老师已开启麦克风"));
  QPointer<XToastWidget> toast = room.findChild<XToastWidget*>();
  ASSERT_FALSE(toast.isNull());
  auto* label = toast->findChild<QLabel*>("toastText");
  ASSERT_NE(label, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(toast));
  const QRect text(label->mapToGlobal(QPoint(0, 0)), label->size());
  const QPoint inText = text.center() - QPoint(0, text.height() / 2 - 3);
  ASSERT_TRUE(processEventsUntil([&] { return screenpixels::near(screenpixels::at(inText), qRgb(0, 0, 0)); }, 10000))
      << "the toast's text shows";
  screenpixels::Mismatch m = screenpixels::outside(text, area, before, screenpixels::at(area));
  EXPECT_EQ(m.count, 0) << "toast: pixels of the page outside its text changed, first " << qPrintable(m.first);
  delete toast;
  ASSERT_TRUE(processEventsUntil([&] { return screenpixels::at(area) == before; }, 10000)) << "the toast went";

  room.playAllBeanGif();
  xSequenceFrame* gif = room.beanAnimation();
  ASSERT_NE(gif, nullptr);
  ASSERT_NE(gif->shadeWindow(), nullptr);
  // One frame, held, for the screen to be compared with once it shows it (a window mapped shows what its
  // pixels were until its paint comes).
  gif->findChild<QTimer*>("frameTimer")->stop();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(gif->shadeWindow()));
  const QImage frame = gif->grab().toImage();
  QRect drawn;
  screenpixels::Showing shown;
  ASSERT_TRUE(processEventsUntil(
      [&] {
        // Where the server shows it.
        drawn = QRect(x11windows::placeOnScreen(gif->window()->winId()).topLeft() + gif->mapTo(gif->window(), QPoint(0, 0)),
                      gif->size());
        shown = screenpixels::showing(frame, drawn.topLeft(), before.copy(drawn.translated(-area.topLeft())));
        return shown.whole();
      },
      10000))
      << "the animation shows " << shown.missing << " of its " << shown.counted << " pixels otherwise, first "
      << qPrintable(shown.first);
  m = screenpixels::outside(drawn, area, before, screenpixels::at(area));
  EXPECT_EQ(m.count, 0) << "reward shade: pixels of the page changed around the animation, first " << qPrintable(m.first);
}

// On a student's desktop a window manager stacks a new window that does not take the focus under the
// active window, unless it belongs to that window. Each reward over the classroom belongs to it: the
// screen, as the X server shows it, shows the reward's frame over the active classroom, which keeps the
// focus (some managers give a new window that belongs to the active one the focus unless it says it
// takes none). (On a display without a manager the newest window is on top and nothing moves the focus.)
TEST_F(RoomNotices, EachRewardShowsOnTheScreenOverTheActiveClassroomWhichKeepsTheFocus) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "reads the screen of a real X server: the program's _xcb run";
  struct Case {
    const char* name;
    std::function<xSequenceFrame*(XDTClassRoom&, XVideoWnd&)> play;
  } cases[] = {
      {"the reward to the whole class", [](XDTClassRoom& room, XVideoWnd&) { return playClassReward(room); }},
      {"a tile's beans", [](XDTClassRoom&, XVideoWnd& tile) { return playTileBeans(tile); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // As the program shows it: frameless over the whole available desktop, which a manager takes for a
    // full screen, above every window that is not its own while it is active.
    XDTClassRoom room;
    XVideoWnd* tile = nullptr;
    ASSERT_NO_FATAL_FAILURE(showActiveWithTile(room, tile));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QImage before = screenpixels::at(screen);

    QPointer<xSequenceFrame> gif = c.play(room, *tile);
    ASSERT_FALSE(gif.isNull());
    // One frame, held, for the screen to be compared with.
    gif->findChild<QTimer*>("frameTimer")->stop();
    const QImage drawn = gif->grab().toImage();
    screenpixels::Showing shown;
    EXPECT_TRUE(processEventsUntil(
        [&] {
          // Where the server shows it: a manager may place a window otherwise than asked, or below a
          // title bar of its own, and Qt's record of it can lag.
          const QPoint at = x11windows::placeOnScreen(gif->window()->winId()).topLeft() +
                            gif->mapTo(gif->window(), QPoint(0, 0));
          shown = screenpixels::showing(drawn, at, before.copy(QRect(at, drawn.size())));
          return shown.whole();
        },
        10000))
        << "the screen shows " << shown.missing << " of the frame's " << shown.counted
        << " pixels otherwise, first " << qPrintable(shown.first);
    lumtest::settle(200);
    // As the X server has it: keys typed go to the classroom's page, which is told of no blur.
    if (x11windows::managerRuns()) {
      EXPECT_EQ(x11windows::activeWindow(), room.winId()) << "the manager made the reward the active window";
    }
    EXPECT_EQ(x11windows::inputFocus(), room.winId()) << "the reward took the keyboard's focus";
    EXPECT_EQ(QApplication::activeWindow(), &room) << "the reward took the focus";
    if (gif) gif->onStop();
  }
}

// The notices the classroom shows over itself that ask nothing of the student (a toast, the loading
// notice while the network is down, the one while the teacher connects the microphone) leave the focus
// where it is, on every manager: keys typed go on reaching the page.
TEST_F(RoomNotices, NoticesThatAskNothingLeaveTheFocusOnTheClassroom) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "asks the X server which window has the focus: the program's _xcb run";
  struct Case {
    const char* name;
    std::function<QWidget*(XDTClassRoom&)> show;
  } cases[] = {
      {"a toast",
       [](XDTClassRoom& room) -> QWidget* {
         room.showToast(QString::fromUtf8("老师已开启麦克风"));
         return room.findChild<XToastWidget*>();
       }},
      {"the loading notice", showLoadingNotice},
      {"the microphone's notice", showMicrophoneNotice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XDTClassRoom room;
    room.initTitleBar();
    room.show();
    room.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&room));
    ASSERT_TRUE(processEventsUntil([&] { return x11windows::inputFocus() == room.winId(); }, 10000));
    QPointer<QWidget> notice = c.show(room);
    ASSERT_FALSE(notice.isNull());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(notice));
    lumtest::settle(300);
    if (x11windows::managerRuns()) {
      EXPECT_EQ(x11windows::activeWindow(), room.winId()) << "the manager made the notice the active window";
    }
    EXPECT_EQ(x11windows::inputFocus(), room.winId()) << "the notice took the keyboard's focus";
    EXPECT_EQ(QApplication::activeWindow(), &room) << "the notice took the focus";
  }
}

// The windows the classroom shows over itself for a while that the manager manages (a reward's shade, a
// tile's beans, the waiting notices) are listed by no task bar or pager beside the classroom.
TEST_F(RoomNotices, ItsShortLivedWindowsStayOutOfTaskBarsAndPagers) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "asks the X server what the windows ask for: the program's _xcb run";
  struct Case {
    const char* name;
    std::function<QWidget*(XDTClassRoom&, XVideoWnd&)> show;
  } cases[] = {
      {"the reward to the whole class", [](XDTClassRoom& room, XVideoWnd&) -> QWidget* { return playClassReward(room); }},
      {"a tile's beans", [](XDTClassRoom&, XVideoWnd& tile) -> QWidget* { return playTileBeans(tile); }},
      {"the loading notice", [](XDTClassRoom& room, XVideoWnd&) { return showLoadingNotice(room); }},
      {"the microphone's notice", [](XDTClassRoom& room, XVideoWnd&) { return showMicrophoneNotice(room); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XDTClassRoom room;
    XVideoWnd* tile = nullptr;
    ASSERT_NO_FATAL_FAILURE(showActiveWithTile(room, tile));
    QPointer<QWidget> shown = c.show(room, *tile);
    ASSERT_FALSE(shown.isNull());
    QPointer<QWidget> window = shown->window();
    for (QTimer* timer : window->findChildren<QTimer*>()) timer->stop();
    ASSERT_TRUE(processEventsUntil([&] { return x11windows::viewable(window->internalWinId()); }, 10000))
        << "it did not show";
    // Once the manager has taken it, whatever it does with the window's states then.
    lumtest::settle(300);
    // As far as the manager has task bars or pagers: it takes a state it does not announce off a window.
    for (const char* state : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
      if (!x11windows::managerSupports(state)) continue;
      EXPECT_TRUE(x11windows::hasNetWmState(window->internalWinId(), state)) << "a task bar or pager lists it: " << state;
    }
    if (auto* gif = qobject_cast<xSequenceFrame*>(shown.data())) gif->onStop();
  }
}

TEST_F(RoomNotices, TheRemoteLoginBoxComesOnceAndItsButtonTakesTheStudentBackToTheLogin) {
  LauncherWindow launcher;
  ASSERT_TRUE(launcher.waitUntilListening());
  XDTClassRoom room;
  room.show();
  room.onLoginDialog();
  QPointer<XMessageBox> box = room.loginBox();
  ASSERT_TRUE(box);
  room.onLoginDialog();
  EXPECT_EQ(room.loginBox(), box.data());
  EXPECT_EQ(room.findChildren<XMessageBox*>().size(), 1);
  EXPECT_TRUE(box->isVisible());
  const QStringList shown = texts(box);
  EXPECT_TRUE(shown.contains(QString::fromUtf8("账号已在别处登录！")));
  EXPECT_TRUE(shown.contains(QString::fromUtf8("返回登陆")));

  ASSERT_TRUE(QMetaObject::invokeMethod(box, "sigClose", Qt::DirectConnection));
  ASSERT_TRUE(launcher.waitFor(LauncherWindow::line(launcherreports::roomExit())));
  const QList<QByteArray> expected = {LauncherWindow::line(launcherreports::backLogin()),
                                      LauncherWindow::line(launcherreports::roomExit())};
  EXPECT_EQ(launcher.reports(), expected);
  EXPECT_EQ(launcherreports::backLogin(), QByteArray(R"({"Type":"backLogin","msg":"返回登陆！"})"));
  EXPECT_FALSE(room.isVisible());
  EXPECT_FALSE(room.loginBox());
}

TEST_F(RoomNotices, TheLoadingNoticeIsBuiltOnceWhileShownAndRebuiltAfterTheNetworkCameBack) {
  XDTClassRoom room;
  room.show();
  room.startRecoverLoading();
  XToastLoading* toast = room.loadingToast();
  XPicAnimWidget* animation = room.loadingAnimation();
  ASSERT_NE(toast, nullptr);
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(toast->parent(), &room);
  EXPECT_TRUE(toast->isVisible());
  EXPECT_EQ(toast->textLabel()->text(), QString::fromUtf8("加载中，请稍后..."));
  EXPECT_TRUE(toast->animationHolder()->isAncestorOf(animation));
  auto* rotation = animation->findChild<QTimer*>("rotationTimer");
  ASSERT_NE(rotation, nullptr);
  EXPECT_EQ(rotation->interval(), 80);
  EXPECT_TRUE(rotation->isActive());

  room.startRecoverLoading();
  EXPECT_EQ(room.loadingToast(), toast);
  EXPECT_EQ(room.findChildren<XToastLoading*>().size(), 1);

  room.stopRecoverLoading();
  EXPECT_FALSE(toast->isVisible());
  EXPECT_FALSE(rotation->isActive());
  QPointer<XToastLoading> old(toast);
  room.startRecoverLoading();
  EXPECT_FALSE(old);
  EXPECT_EQ(room.findChildren<XToastLoading*>().size(), 1);
  EXPECT_TRUE(room.loadingToast()->isVisible());
}

TEST_F(RoomNotices, TheShowOrHideBoxAsksOnceForAClassmateAndItsAnswerSetsTheShelter) {
  struct Case {
    bool ask;
    bool ok;
    const char* text;
    const char* okText;
    const char* cancelText;
  } cases[] = {
      {true, true, "确定要看到这个宝贝吗？", "看", "不看"},
      {true, false, "确定要看到这个宝贝吗？", "看", "不看"},
      {false, true, "确定不想要看到这个宝贝吗？", "不看", "看"},
      {false, false, "确定不想要看到这个宝贝吗？", "不看", "看"},
  };
  constexpr quint64 kClassmate = 8123;
  XGlobalData::instance()->initGroupList(
      QJsonDocument::fromJson(R"([{"groupId":1,"groupstudentsList":[{"studentUid":8123},{"studentUid":8124}]}])").array());
  for (const Case& c : cases) {
    XGlobalData::instance()->setUserShelter(kClassmate, c.ask);
    const TrackingFiles before = trackingFiles();
    XDTClassRoom room;
    room.show();
    room.onIsShelter({kOwnUid, QVariant(kOwnUid), QString()});
    room.onIsShelter({c.ask, QVariant(kOwnUid), QString()});
    EXPECT_EQ(room.shelterBox(), nullptr) << "own uid";
    room.onIsShelter({c.ask, QVariant(kClassmate), QString("Lily")});
    QPointer<XMessageBox> box = room.shelterBox();
    ASSERT_TRUE(box) << c.text;
    room.onIsShelter({!c.ask, QVariant(kClassmate + 1), QString("Tom")});
    EXPECT_EQ(room.shelterBox(), box.data());
    EXPECT_EQ(room.findChildren<XMessageBox*>().size(), 1);
    const QStringList shown = texts(box);
    EXPECT_TRUE(shown.contains(QString::fromUtf8(c.text))) << c.text;
    EXPECT_TRUE(shown.contains(QString::fromUtf8(c.okText))) << c.text;
    EXPECT_TRUE(shown.contains(QString::fromUtf8(c.cancelText))) << c.text;

    ASSERT_TRUE(QMetaObject::invokeMethod(box, c.ok ? "sigClose" : "sigCancle", Qt::DirectConnection));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(room.shelterBox(), nullptr);
    EXPECT_TRUE(!box || !box->isVisible());
    EXPECT_EQ(XGlobalData::instance()->getUserShelter(kClassmate), c.ok ? !c.ask : c.ask) << c.text;
    EXPECT_EQ(occurrences(trackingTextSince(before), "RQ_E7_3_2"), c.ok ? 1 : 0);
  }
}

// The reward animations' frames and sounds, each played over the window's page area.
TEST_F(RoomNotices, EachRewardAnimationPlaysItsFramesOverThePageWithItsSound) {
  struct Case {
    const char* name;
    std::function<void(XDTClassRoom&)> play;
    const char* prefix;
    int frames;
    QSize size;
    const char* sound;
  } cases[] = {
      {"one bean", [](XDTClassRoom& r) { r.playOneBeanGif(); }, "/gif/well/1_", 49, QSize(738, 561),
       "/resources/audio/addOnebean.mp3"},
      {"several beans", [](XDTClassRoom& r) { r.playMoreBeanGif(3); }, "/gif/bean+3+5/beans_", 15, QSize(747, 552),
       "/resources/audio/bean+3+5.mp3"},
      {"a bean for all", [](XDTClassRoom& r) { r.playAllBeanGif(); }, "/gif/qunfa/1_", 28, QSize(738, 535),
       "/resources/audio/addAllBean.mp3"},
  };
  for (const Case& c : cases) {
    XDTClassRoom room;
    room.setGeometry(0, 0, 1000, 700);
    room.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&room));
    c.play(room);
    xSequenceFrame* gif = room.beanAnimation();
    ASSERT_NE(gif, nullptr) << c.name;
    EXPECT_EQ(gif->size(), c.size) << c.name;
    auto* frameTimer = gif->findChild<QTimer*>("frameTimer");
    ASSERT_NE(frameTimer, nullptr);
    EXPECT_EQ(frameTimer->interval(), 83) << c.name;
    EXPECT_TRUE(frameTimer->isActive());
    const QString resources = QCoreApplication::applicationDirPath() + "/resources";
    EXPECT_EQ(gif->frameFile(c.frames), resources + c.prefix + QString("%1.png").arg(c.frames, 3, 10, QChar('0')));
    for (int frame : {0, c.frames}) EXPECT_TRUE(QFile::exists(gif->frameFile(frame))) << gif->frameFile(frame).toStdString();
    // The last frame of the table is the last one shown.
    EXPECT_FALSE(QFile::exists(gif->frameFile(c.frames + 1))) << c.name;
    ASSERT_NE(gif->shadeWindow(), nullptr);
    QWidget* page = room.findChild<QWidget*>("docmentWnd");
    EXPECT_EQ(gif->shadeWindow()->geometry(), QRect(page->mapToGlobal(QPoint(0, 0)), page->size())) << c.name;
    EXPECT_TRUE(gif->isVisible());
    const QString sound = QCoreApplication::applicationDirPath() + c.sound;
    EXPECT_TRUE(QFile::exists(sound)) << c.sound;
    if (auto* player = room.findChild<XMediaPlayer*>("beanSound")) {
      EXPECT_EQ(player->filePath(), sound);
    } else {
      ASSERT_NE(room.beanSoundPlayer(), nullptr);
      EXPECT_EQ(room.beanSoundPlayer()->media().request().url(), QUrl::fromLocalFile(sound)) << c.name;
    }
  }
}

TEST_F(RoomNotices, TwoQuickOneBeanNoticesLeaveTheSecondRunningAndEachIsTracked) {
  const TrackingFiles before = trackingFiles();
  XDTClassRoom room;
  room.show();
  room.playOneBeanGif();
  QPointer<xSequenceFrame> first = room.beanAnimation();
  QPointer<QWidget> firstShade = first->shadeWindow();
  room.playOneBeanGif();
  QPointer<xSequenceFrame> second = room.beanAnimation();
  ASSERT_TRUE(second);
  EXPECT_NE(first.data(), second.data());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(first);
  EXPECT_TRUE(!firstShade || !firstShade->isVisible());
  EXPECT_TRUE(second);
  EXPECT_EQ(occurrences(trackingTextSince(before), "RQ_E11_0_1"), 2);

  // Its end forgets and deletes it.
  second->onStop();
  EXPECT_EQ(room.beanAnimation(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(second);
}

TEST_F(RoomNotices, SeveralBeansLoopAsOftenAsTheyCountAndPlayTheirSoundThatOften) {
  // A count from the service past what a tile's counter shows plays as many passes as the counter's top,
  // and its sound is given as many plays. The sound is played through for the count that needs no cap:
  // each real play costs a media pipeline's start and stop, a good part of a second on a loaded machine,
  // and a capped count's 99 of them took longer than the case's limit.
  const struct {
    int beans;
    int plays;
    bool playedThrough;
  } cases[] = {{3, 3, true}, {99, 99, false}, {100, 99, false}, {std::numeric_limits<int>::max(), 99, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.beans);
    XDTClassRoom room;
    room.show();
    room.playMoreBeanGif(c.beans);
    // The animation's own timer runs while the sound is waited for: its passes are counted from the start.
    QPointer<xSequenceFrame> gif = room.beanAnimation();
    ASSERT_TRUE(gif);
    QSignalSpy passes(gif.data(), &xSequenceFrame::loopEnd);
    QSignalSpy ended(gif.data(), &xSequenceFrame::gifLoadEnd);
    QPointer<XMediaPlayer> sound = room.findChild<XMediaPlayer*>("beanSound");
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->playsLeft(), c.plays);
    if (c.playedThrough) {
      // Each play is ended as soon as it has started, as the chime's own end would end it (the chime
      // played to its end is roomresources_tests' concern), so the player gets through its plays and
      // deletes itself.
      QSignalSpy finished(sound.data(), &XMediaPlayer::playFinish);
      QMediaPlayer* player = sound->player();
      QSignalSpy failures(player, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error));
      int started = 0;
      const auto endOnceStarted = [&started, player] {
        ++started;
        QTimer::singleShot(0, player, &QMediaPlayer::stop);
      };
      if (player->state() == QMediaPlayer::PlayingState) endOnceStarted();
      QObject::connect(player, &QMediaPlayer::stateChanged, player, [&](QMediaPlayer::State state) {
        if (state == QMediaPlayer::PlayingState) endOnceStarted();
      });
      EXPECT_TRUE(processEventsUntil([&] { return !sound || !failures.isEmpty(); }, 60000))
          << "the sound player stays";
      EXPECT_TRUE(failures.isEmpty()) << (sound ? sound->player()->errorString().toStdString() : std::string());
      EXPECT_EQ(finished.count(), 1);
      EXPECT_EQ(started, c.plays);
    }

    auto* frameTimer = gif ? gif->findChild<QTimer*>("frameTimer") : nullptr;
    for (int tick = 0; tick < 16 * (c.plays + 1) && gif && ended.isEmpty(); ++tick) {
      QMetaObject::invokeMethod(frameTimer, "timeout");
    }
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(passes.count(), c.plays - 1);
    EXPECT_EQ(room.beanAnimation(), nullptr);
  }
}

// The one-bean chime and the bean-for-all one play on the window's one player (the second play call of
// the one bean meets a player already playing and changes nothing).
TEST_F(RoomNotices, TheOneBeanAndTheBeanForAllSoundsPlayOnTheWindowsPlayer) {
  XDTClassRoom room;
  room.show();
  room.playOneBeanGif();
  QMediaPlayer* player = room.beanSoundPlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->parent(), &room);
  QSignalSpy failures(player, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error));
  const auto sounding = [&] { return player->mediaStatus() == QMediaPlayer::BufferedMedia || !failures.isEmpty(); };
  const QString audio = QCoreApplication::applicationDirPath() + "/resources/audio/";
  EXPECT_EQ(player->media().request().url(), QUrl::fromLocalFile(audio + "addOnebean.mp3"));
  EXPECT_EQ(player->state(), QMediaPlayer::PlayingState);
  EXPECT_TRUE(processEventsUntil(sounding));
  room.playAllBeanGif();
  EXPECT_EQ(room.beanSoundPlayer(), player);
  EXPECT_EQ(player->media().request().url(), QUrl::fromLocalFile(audio + "addAllBean.mp3"));
  EXPECT_EQ(player->state(), QMediaPlayer::PlayingState);
  EXPECT_TRUE(processEventsUntil(sounding));
  EXPECT_TRUE(failures.isEmpty()) << player->errorString().toStdString();
}

// What plays over the classroom while the student has it minimised maps no window: some window managers
// (GNOME's) bring a minimised window back when a window that belongs to it maps. The animations run on
// hidden and show once the classroom is back. On the X display the classroom's state and the windows'
// are asked of the X server.
TEST_F(RoomNotices, WhatPlaysWhileTheClassroomIsMinimisedLeavesItMinimisedAndShowsWhenItIsBack) {
  const bool onX = QGuiApplication::platformName() == QLatin1String("xcb");
  if (onX && !x11windows::managerRuns()) GTEST_SKIP() << "a window is minimised by a window manager: none runs here";
  struct Case {
    const char* name;
    // Plays, and returns what should show once the classroom is back.
    std::function<QWidget*(XDTClassRoom&, XVideoWnd&)> play;
  } cases[] = {
      {"the reward to the whole class", [](XDTClassRoom& room, XVideoWnd&) -> QWidget* { return playClassReward(room); }},
      {"one bean",
       [](XDTClassRoom& room, XVideoWnd&) {
         room.playOneBeanGif();
         return room.beanAnimation();
       }},
      {"a tile's beans", [](XDTClassRoom&, XVideoWnd& tile) -> QWidget* { return playTileBeans(tile); }},
      {"the courseware video",
       [](XDTClassRoom& room, XVideoWnd&) -> QWidget* {
         room.showVideoPlayerWnd(QStringLiteral("https://video.example/lesson.mp4"));
         return room.videoPlayer();
       }},
      {"the loading notice", [](XDTClassRoom& room, XVideoWnd&) { return showLoadingNotice(room); }},
      {"the microphone's notice", [](XDTClassRoom& room, XVideoWnd&) { return showMicrophoneNotice(room); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XDTClassRoom room;
    room.initTitleBar();
    XVideoWnd* tile = addTile(room);
    room.show();
    // A window manager minimises a window it has taken; the student's minimise button comes long after.
    // (Qt's own wait gives up after 5 s, which a loaded machine takes for the classroom's first show.)
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&room, kLoadedLimitMs)) << "the classroom was not shown";
    room.showMinimized();
    if (onX) {
      ASSERT_TRUE(processEventsUntil([&] { return x11windows::wmState(room.winId()) == x11windows::kIconicState; }, 10000))
          << "the manager did not minimise the classroom";
    }
    // Whatever else the window system reports with it (maximised, under some managers).
    ASSERT_TRUE(processEventsUntil([&] { return room.windowState().testFlag(Qt::WindowMinimized); }, 10000));

    QPointer<QWidget> played = c.play(room, *tile);
    ASSERT_FALSE(played.isNull());
    // Animations held on their first frame (the loading notice's spinner on its angle): still playing
    // when the window is back, and compared with the screen then, which a picture that went on turning
    // matched only when a read of the screen caught it at the angle it was grabbed at.
    for (QTimer* timer : played->findChildren<QTimer*>()) timer->stop();
    EXPECT_FALSE(onScreen(played)) << "shown over the minimised classroom";
    if (onX) {
      // Long enough for a manager to have mapped it and brought the classroom back.
      lumtest::settle(1000);
      EXPECT_EQ(x11windows::wmState(room.winId()), x11windows::kIconicState) << "it brought the classroom back";
      // A window of its own (the video is a part of the classroom's, which a composing manager may keep
      // mapped while minimised).
      const WId own = played->window() == &room ? 0 : played->window()->internalWinId();
      EXPECT_TRUE(own == 0 || !x11windows::viewable(own)) << "its window was mapped";
    }

    // The student brings the classroom back: on a desktop, through the task bar, which asks the manager.
    if (onX) {
      const QString failure = x11windows::activateAsTaskBar(room.winId());
      ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);
    } else {
      room.showNormal();
    }
    if (onX) {
      ASSERT_TRUE(processEventsUntil(
          [&] { return x11windows::wmState(room.winId()) == x11windows::kNormalState && x11windows::viewable(room.winId()); },
          10000))
          << "the classroom did not come back";
    }
    ASSERT_TRUE(processEventsUntil([&] { return played && onScreen(played); }, 10000)) << "it stays hidden";
    // The video is a part of the classroom's own window.
    if (!onX || (!played->isWindow() && played->window() == &room)) continue;
    // And the screen shows it over the classroom, where the manager has placed it (as the server has it:
    // icewm tells Qt nothing of where it places a notice kept out of its task bar).
    const QImage drawn = played->grab().toImage();
    screenpixels::Showing shown;
    EXPECT_TRUE(processEventsUntil(
        [&] {
          const QPoint at = x11windows::placeOnScreen(played->window()->internalWinId()).topLeft() +
                            played->mapTo(played->window(), QPoint(0, 0));
          const QImage classroom = room.grab(QRect(room.mapFromGlobal(at), drawn.size())).toImage();
          shown = screenpixels::showing(drawn, at, classroom.convertToFormat(QImage::Format_RGB32));
          return shown.whole();
        },
        kLoadedLimitMs))
        << "the screen shows " << shown.missing << " of its " << shown.counted << " pixels otherwise, first "
        << qPrintable(shown.first);
  }
}

// What already shows when the student minimises the classroom goes off the screen with it (no manager
// hides a toast, a tool tip, with the classroom; some leave a reward's windows on the desktop) and comes
// back with the classroom, unless its time ran out meanwhile, minimise after minimise. The classroom's code
// still takes it as shown (the loading notice is not built again while it is). The manager minimises the
// classroom's managed windows with it and Qt keeps that on each one's own window: mapped so, one would ask
// to be minimised and the manager would minimise the classroom with it again. On the X display the
// windows' states are asked of the X server.
class RoomNoticesMinimised : public RoomNotices {
 protected:
  // How the classroom gets minimised: by the program itself, or by the manager at another program's
  // request (a task bar; the classroom draws its own title bar), which the program learns of only from
  // the manager.
  enum class Way { ByTheProgram, FromATaskBar };

  void showMinimiseAndRestoreThrice(Way way) {
    const bool onX = QGuiApplication::platformName() == QLatin1String("xcb");
    if (onX && !x11windows::managerRuns()) GTEST_SKIP() << "a window is minimised by a window manager: none runs here";
    if (way == Way::FromATaskBar && !onX)
      GTEST_SKIP() << "another program minimises a window through the manager of an X display: the program's _xcb run";
    const auto toast = [](XDTClassRoom& room, XVideoWnd&) -> QWidget* {
      room.showToast(QString::fromUtf8("老师已开启麦克风"));
      return room.findChild<XToastWidget*>();
    };
    const auto timeRunsOut = [](QWidget* shown) {
      if (auto* lifetime = shown->findChild<QTimer*>("toastLifetime")) lifetime->start(0);
    };
    struct Case {
      const char* name;
      std::function<QWidget*(XDTClassRoom&, XVideoWnd&)> show;
      // What happens while the classroom is minimised the first time; null: nothing.
      std::function<void(QWidget*)> meanwhile;
      bool comesBack;
    } cases[] = {
        {"a toast", toast, nullptr, true},
        {"a toast whose time ran out meanwhile", toast, timeRunsOut, false},
        // Over its shade: the window that shows is the shade's.
        {"the reward to the whole class", [](XDTClassRoom& room, XVideoWnd&) -> QWidget* { return playClassReward(room); },
         nullptr, true},
        {"a tile's beans", [](XDTClassRoom&, XVideoWnd& tile) -> QWidget* { return playTileBeans(tile); }, nullptr, true},
        {"the loading notice", [](XDTClassRoom& room, XVideoWnd&) { return showLoadingNotice(room); }, nullptr, true},
        {"the microphone's notice", [](XDTClassRoom& room, XVideoWnd&) { return showMicrophoneNotice(room); }, nullptr,
         true},
    };
    // Mapped, and not minimised, as the X server has it (offscreen: mapped as Qt has it).
    const auto mapped = [onX](QWidget* window) {
      return onX ? x11windows::shownNotMinimised(window->internalWinId()) : window->windowHandle()->isVisible();
    };
    const auto unmapped = [onX](QWidget* window) {
      return onX ? !x11windows::viewable(window->internalWinId()) : !window->windowHandle()->isVisible();
    };
    const auto classroomRestored = [onX](XDTClassRoom& room) { return !onX || x11windows::restored(room.winId()); };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      XDTClassRoom room;
      XVideoWnd* tile = nullptr;
      ASSERT_NO_FATAL_FAILURE(showActiveWithTile(room, tile));
      QPointer<QWidget> shown = c.show(room, *tile);
      ASSERT_FALSE(shown.isNull());
      QPointer<QWidget> window = shown->window();
      ASSERT_NE(window.data(), &room);
      // Held as it is (a toast's time, an animation's frame) unless the case lets its time run out.
      for (QTimer* timer : window->findChildren<QTimer*>()) timer->stop();
      ASSERT_TRUE(processEventsUntil([&] { return mapped(window); }, 10000)) << "it did not show";

      bool comesBack = true;
      for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE(cycle);
        if (way == Way::FromATaskBar) {
          const QString failure = x11windows::minimiseAsTaskBar(room.winId());
          ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);
        } else {
          room.showMinimized();
        }
        if (onX) {
          ASSERT_TRUE(processEventsUntil([&] { return x11windows::wmState(room.winId()) == x11windows::kIconicState; }, 10000))
              << "the manager did not minimise the classroom";
        }
        ASSERT_TRUE(processEventsUntil([&] { return room.windowState().testFlag(Qt::WindowMinimized); }, 10000))
            << "the classroom did not learn that it is minimised";
        // Long enough for a manager to have done what it does with the classroom's windows.
        lumtest::settle(500);
        if (window) {
          EXPECT_TRUE(unmapped(window)) << "it stayed on the desktop";
          if (comesBack) {
            EXPECT_FALSE(window->isHidden()) << "the classroom's code takes it as hidden";
          }
        }
        if (cycle == 1 && c.meanwhile) {
          c.meanwhile(window);
          comesBack = c.comesBack;
        }

        if (onX) {
          const QString failure = x11windows::activateAsTaskBar(room.winId());
          ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);
          ASSERT_TRUE(processEventsUntil([&] { return x11windows::restored(room.winId()); }, 10000))
              << "the classroom did not come back";
        } else {
          room.showNormal();
        }
        if (comesBack) {
          EXPECT_TRUE(processEventsUntil([&] { return window && mapped(window); }, 10000)) << "it stayed off the screen";
        } else {
          lumtest::settle(300);
          EXPECT_TRUE(window.isNull() || window->isHidden() || unmapped(window)) << "it came back after its time";
        }
        // And stays so: a window of the classroom's that maps asking to be minimised has the manager
        // minimise the classroom with it.
        lumtest::settle(500);
        EXPECT_TRUE(classroomRestored(room)) << "the classroom was minimised again";
        if (comesBack) {
          EXPECT_TRUE(window && mapped(window)) << "it went with the classroom";
        }
        // Brought back through the task bar, the classroom is the active window again, and what came
        // back with it takes nothing of that.
        if (onX) {
          EXPECT_TRUE(processEventsUntil([&] { return x11windows::activeWindow() == room.winId(); }, 10000))
              << "the classroom is not the active window";
        }
      }
      if (auto* gif = qobject_cast<xSequenceFrame*>(shown.data())) gif->onStop();
    }
  }
};

TEST_F(RoomNoticesMinimised, WhatShowsWhenTheProgramMinimisesTheClassroomLeavesTheScreenWithItAndComesBackWithIt) {
  showMinimiseAndRestoreThrice(Way::ByTheProgram);
}

TEST_F(RoomNoticesMinimised, WhatShowsWhenATaskBarMinimisesTheClassroomLeavesTheScreenWithItAndComesBackWithIt) {
  showMinimiseAndRestoreThrice(Way::FromATaskBar);
}

// A manager may report the frameless classroom maximised as well as minimised (kwin, xfwm4): minimised
// is what counts. (Set here as such a manager reports it.)
TEST_F(RoomNotices, AClassroomMinimisedAndMaximisedAtOnceShowsNeitherTheRewardNorTheVideo) {
  if (QGuiApplication::platformName() != QLatin1String("offscreen"))
    GTEST_SKIP() << "sets the window's state as a manager would report it: the program's offscreen run";
  XDTClassRoom room;
  room.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&room));
  room.setWindowState(Qt::WindowMinimized | Qt::WindowMaximized);
  room.playAllBeanGif();
  QPointer<xSequenceFrame> gif = room.beanAnimation();
  ASSERT_FALSE(gif.isNull());
  room.showVideoPlayerWnd(QStringLiteral("https://video.example/lesson.mp4"));
  QPointer<QWidget> player = room.videoPlayer();
  ASSERT_FALSE(player.isNull());
  EXPECT_FALSE(onScreen(gif));
  EXPECT_FALSE(onScreen(player));

  room.setWindowState(Qt::WindowMaximized);
  EXPECT_TRUE(processEventsUntil([&] { return onScreen(gif) && onScreen(player); }, 10000));
  gif->onStop();
}

TEST_F(RoomNotices, TheTrackingRecordCarriesTheLessonAndUserOverTheCallersFields) {
  XDTClassRoom room;
  const TrackingFiles before = trackingFiles();
  room.sendDotEvent("RQ_TEST_1", {{"appId", "mine"}, {"uid", "1"}, {"extra", "kept"}});
  const std::string after = trackingTextSince(before);
  EXPECT_NE(after.find("RQ_TEST_1"), std::string::npos) << after;
  for (const char* field : {"\"appId\" : \"aulavo\"", "\"courseID\" : \"88\"", "\"liveID\" : \"2002\"",
                            "\"uid\" : \"7001\"", "\"extra\" : \"kept\""})
    EXPECT_NE(after.find(field), std::string::npos) << field << " in " << after;
  EXPECT_EQ(after.find("mine"), std::string::npos) << after;
  // No courseware page: no page number.
  EXPECT_EQ(after.find("pagination"), std::string::npos) << after;
}

}  // namespace
