/*
 * Exercises the room's widgets one at a time: the class-over countdown dialog and its animated
 * face, the waiting toasts, the seat background, the help pop-up and the sound player. SetUp
 * points the widget library at the 1x room pictures before each case. Timers are driven by
 * emitting their timeout directly, so each tick's result is checked at once. Bus events are caught
 * by a BusRecorder and Qt signals by QSignalSpy. Where delivery goes through the event loop, the
 * case turns it with processEventsUntil.
 */
#include "busrecorder.h"
#include "roomresources.h"

#include "loadingdlg.h"
#include "xclasshelpwidget.h"
#include "xmediaplayer.h"
#include "xstudentvideobg.h"
#include "xtoastloading.h"

#include "eventloopwait.h"

#include <widgetkit/widgetkit.h>
#include <widgetkit/ximagebuttons.h>
#include <widgetkit/xshadows.h>

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {

// Emits timeout synchronously through the meta-object, so the connected slots run now without the
// interval passing. An ASSERT inside a void helper only returns from fire, so the calling test
// carries on after a failure.
void fire(QTimer* timer) { ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection)); }

// A grab that painted something: not every pixel the same.
bool paintedSomething(const QImage& image) {
  // A null image has no pixel to compare, so it counts as blank; otherwise pixel (0,0) is the
  // reference.
  if (image.isNull()) return false;
  const QRgb first = image.pixel(0, 0);
  // Samples every third pixel both ways, so a 100x100 grab costs 34x34 reads; detail that falls
  // between samples is missed.
  for (int y = 0; y < image.height(); y += 3)
    for (int x = 0; x < image.width(); x += 3)
      if (image.pixel(x, y) != first) return true;
  return false;
}

// Saves a grab for a person to look at when LUM_ROOMWIDGET_GRABS names a folder.
void keepGrab(const QImage& image, const char* name) {
  // qgetenv gives an empty array when the variable is unset, which leaves saving off; a failed
  // save is ignored.
  const QByteArray folder = qgetenv("LUM_ROOMWIDGET_GRABS");
  if (!folder.isEmpty()) image.save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
}

class RoomWidgets : public ::testing::Test {
 protected:
  void SetUp() override { useRoomPictures(1); }
};

TEST_F(RoomWidgets, ACountdownOfThreeShowsThreeTwoOneThenEndsAndTellsTheRoomToLeave) {
  QWidget window;
  BusRecorder exits("exitLiveRoom");
  // Owned by window, which deletes it when the case ends.
  auto* dialog = new loadingDlg(&window);
  QSignalSpy ends(dialog, &loadingDlg::timeEnd);
  dialog->setSeconds(3);
  EXPECT_EQ(dialog->face()->text(), QString::fromUtf8("3秒后教室将自动关闭"));
  EXPECT_FALSE(dialog->countdownTimer()->isActive());
  dialog->start();
  EXPECT_TRUE(dialog->countdownTimer()->isActive());
  EXPECT_EQ(dialog->countdownTimer()->interval(), 1000);
  EXPECT_FALSE(dialog->isVisible());  // only the face shows, in its shade
  ASSERT_NE(dialog->face()->shade(), nullptr);
  EXPECT_TRUE(dialog->face()->shade()->isVisible());

  // The first two ticks each lower the count by one; the third emits timeEnd once and stops the
  // timer.
  const char* expected[] = {"2秒后教室将自动关闭", "1秒后教室将自动关闭"};
  for (const char* text : expected) {
    fire(dialog->countdownTimer());
    EXPECT_EQ(dialog->face()->text(), QString::fromUtf8(text));
    EXPECT_EQ(ends.count(), 0);
  }
  fire(dialog->countdownTimer());
  EXPECT_EQ(ends.count(), 1);
  EXPECT_FALSE(dialog->countdownTimer()->isActive());
  // The exitLiveRoom event arrives through the event loop. The extra processEvents lets a second
  // queued event show up, which the size check would then reject.
  ASSERT_TRUE(lumtest::processEventsUntil([&] { return !exits.events().empty(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(exits.events().size(), 1u);
  // The leave event carries no arguments.
  EXPECT_TRUE(exits.events()[0].isEmpty());
}

// The class-over message's length takes any int: the smallest one ends as any other of 1 or less, the
// largest one counts down.
TEST_F(RoomWidgets, ACountdownOfOneOrLessEndsAtTheFirstTick) {
  constexpr int kTop = std::numeric_limits<int>::max();
  constexpr int kBottom = std::numeric_limits<int>::min();
  // For 1 or less, the text after the tick keeps the set value and the timer stops, so kBottom
  // shows -2147483648 without wrapping. For 2 and kTop, the tick lowers the number by one
  // (2147483647 becomes 2147483646) and the timer stays active.
  const struct {
    int seconds;
    int ends;
    const char* text;  // after the first tick
  } cases[] = {{1, 1, "1秒后教室将自动关闭"},
               {0, 1, "0秒后教室将自动关闭"},
               {-4, 1, "-4秒后教室将自动关闭"},
               {kBottom, 1, "-2147483648秒后教室将自动关闭"},
               {kBottom + 1, 1, "-2147483647秒后教室将自动关闭"},
               {2, 0, "1秒后教室将自动关闭"},
               {kTop, 0, "2147483646秒后教室将自动关闭"}};
  // A fresh window and dialog each time, so no count or spy carries over between cases.
  for (const auto& c : cases) {
    QWidget window;
    loadingDlg dialog(&window);
    QSignalSpy ends(&dialog, &loadingDlg::timeEnd);
    dialog.setSeconds(c.seconds);
    dialog.start();
    fire(dialog.countdownTimer());
    EXPECT_EQ(ends.count(), c.ends) << c.seconds;
    // The timer must be active exactly when no timeEnd came.
    EXPECT_EQ(dialog.countdownTimer()->isActive(), c.ends == 0) << c.seconds;
    EXPECT_EQ(dialog.face()->text(), QString::fromUtf8(c.text)) << c.seconds;
  }
}

TEST_F(RoomWidgets, TheFaceShowsFrameZeroFirstThenOneToThirtyFourInALoop) {
  QWidget window;
  loadingDlg dialog(&window);
  loadingDlgUI* face = dialog.face();
  const QString prefix = QCoreApplication::applicationDirPath() + "/resources/gif/ending/ending_";
  dialog.setSeconds(10);
  dialog.start();
  // Found by object name, so renaming the face's timer breaks this lookup.
  QTimer* frames = face->findChild<QTimer*>("frameTimer");
  ASSERT_NE(frames, nullptr);
  EXPECT_TRUE(frames->isActive());
  EXPECT_EQ(frames->interval(), 83);
  // Frame 000 shows only on start; the loop never returns to it.
  EXPECT_EQ(face->currentFramePath(), prefix + "000.png");
  EXPECT_TRUE(QFileInfo::exists(face->currentFramePath()));
  EXPECT_FALSE(face->currentFramePath().contains('\\'));
  for (int tick = 1; tick <= 70; ++tick) {
    fire(frames);
    // Frames after 0 run 1..34 and wrap: tick 34 shows 34, tick 35 shows 1, tick 70 shows 2.
    const int expected = (tick - 1) % 34 + 1;
    ASSERT_EQ(face->currentFrame(), expected) << "tick " << tick;
    // Zero-padded to three digits, e.g. frame 7 is ending_007.png.
    ASSERT_EQ(face->currentFramePath(), prefix + QStringLiteral("%1.png").arg(expected, 3, 10, QLatin1Char('0')));
    ASSERT_TRUE(QFileInfo::exists(face->currentFramePath())) << tick;
  }
  // The grab shows the picture of the current frame: frames differ, so two grabs differ.
  const QImage one = face->grab().toImage();
  // After 70 ticks the face shows frame 2; this tick moves it to frame 3, so the second grab must
  // differ.
  fire(frames);
  const QImage two = face->grab().toImage();
  EXPECT_TRUE(paintedSomething(one));
  EXPECT_NE(one, two);
  keepGrab(one, "loadingDlgUI");
}

TEST_F(RoomWidgets, TheWaitingToastsHaveTheirSizesLooksAndTexts) {
  XToastLoading loading;
  XConnectmicLoading connecting;
  EXPECT_FALSE(loading.isVisible());
  EXPECT_FALSE(connecting.isVisible());
  // Sizes and the corner radius are the design values passed through the library's scaling, so the
  // checks hold at any multiple.
  EXPECT_EQ(loading.size(), widgetkit::ratioScale(224, 140));
  EXPECT_EQ(connecting.size(), widgetkit::ratioScale(302, 68));
  EXPECT_EQ(loading.styleSheet(), QStringLiteral(".XToastLoading{background: rgba(0,0,0,178);border-radius: %1px;}")
                                      .arg(widgetkit::smallRatioScale(7)));
  EXPECT_EQ(connecting.styleSheet(),
            QStringLiteral(".XConnectmicLoading{background: rgba(0,0,0,178);border-radius: %1px;}")
                .arg(widgetkit::smallRatioScale(7)));
  EXPECT_TRUE(loading.testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_TRUE(loading.windowFlags() & Qt::Tool);
  EXPECT_TRUE(connecting.windowFlags() & Qt::FramelessWindowHint);

  loading.setText(QString::fromUtf8("加载中，请稍后..."));
  connecting.setText(QString::fromUtf8("老师对你发起连麦，连接中..."));
  EXPECT_EQ(loading.textLabel()->text(), QString::fromUtf8("加载中，请稍后..."));
  EXPECT_EQ(connecting.textLabel()->text(), QString::fromUtf8("老师对你发起连麦，连接中..."));
  EXPECT_EQ(connecting.textLabel()->styleSheet(),
            QStringLiteral("font-size: %1px;color: #FFFFFF;").arg(widgetkit::smallRatioScale(16)));

  auto* animation = new QLabel;
  animation->resize(40, 30);
  // setAnimation reparents the label into the holder, sizes the holder to the label and places the
  // label at its origin.
  loading.setAnimation(animation);
  EXPECT_EQ(animation->parentWidget(), loading.animationHolder());
  EXPECT_EQ(loading.animationHolder()->size(), QSize(40, 30));
  EXPECT_EQ(animation->pos(), QPoint(0, 0));

  loading.show();
  connecting.show();
  const QImage a = loading.grab().toImage();
  const QImage b = connecting.grab().toImage();
  EXPECT_TRUE(paintedSomething(a));
  EXPECT_TRUE(paintedSomething(b));
  keepGrab(a, "XToastLoading");
  keepGrab(b, "XConnectmicLoading");
}

TEST_F(RoomWidgets, TheSeatBackgroundShowsItsPictureAndTheOverlayOfThatPicture) {
  QWidget bar;
  auto* seat = new XStudentVideoBG(&bar);
  EXPECT_EQ(seat->pictureLabel()->imagePath(), QStringLiteral("/videoWidget/pic_0"));
  EXPECT_FALSE(seat->pictureLabel()->size().isEmpty());  // sized from the drawn picture
  // Switching the picture number changes only the label's image path, from pic_0 to pic_3.
  seat->setPicture(3);
  EXPECT_EQ(seat->picture(), 3);
  EXPECT_EQ(seat->pictureLabel()->imagePath(), QStringLiteral("/videoWidget/pic_3"));
  // isVisibleTo measures against the seat, so the check holds before bar is shown.
  EXPECT_FALSE(seat->overlay()->isVisibleTo(seat));

  seat->showOverlay(true);
  // The overlay's style must use the exact file the widget library resolves for pic_3, and that
  // file must exist.
  const QString overlayPicture =
      widgetkit::instance()->generateCustomImageUrl("/videoWidget/pic_3", QString(), false, 1);
  EXPECT_TRUE(QFileInfo::exists(overlayPicture)) << overlayPicture.toStdString();
  EXPECT_EQ(seat->overlay()->styleSheet(), QStringLiteral("border-image:url(\"%1\")").arg(overlayPicture));
  EXPECT_TRUE(seat->overlay()->isVisibleTo(seat));
  seat->showOverlay(false);
  EXPECT_FALSE(seat->overlay()->isVisibleTo(seat));

  bar.move(100, 50);
  seat->move(10, 20);
  bar.show();
  // With bar at (100,50) and the seat at (10,20) inside it, globalRect is the seat's own rectangle
  // in screen coordinates.
  EXPECT_EQ(seat->globalRect(), QRect(seat->mapToGlobal(QPoint(0, 0)), seat->size()));
  const QImage grab = seat->grab().toImage();
  EXPECT_TRUE(paintedSomething(grab));
  keepGrab(grab, "XStudentVideoBG");
}

TEST_F(RoomWidgets, AClickOnTheHelpButtonAsksForOneReloadAndClosesThePopUp) {
  XClassHelpWidget help;
  EXPECT_FALSE(help.background().isNull());
  EXPECT_TRUE(help.windowFlags() & Qt::Popup);
  EXPECT_EQ(help.button()->objectName(), QStringLiteral("button_csjj"));
  EXPECT_EQ(help.button()->cursor().shape(), Qt::PointingHandCursor);
  QSignalSpy reloads(&help, &XClassHelpWidget::reloadClassroom);
  help.show();
  // Waits until the pop-up is mapped, so the grab and the click act on a shown window.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
  const QImage grab = help.grab().toImage();
  EXPECT_TRUE(paintedSomething(grab));
  keepGrab(grab, "XClassHelpWidget");

  // One click at the button's centre must give one reloadClassroom and hide the pop-up.
  QTest::mouseClick(help.button(), Qt::LeftButton, Qt::NoModifier, help.button()->rect().center());
  EXPECT_EQ(reloads.count(), 1);
  EXPECT_FALSE(help.isVisible());
}

// A file the media back end cannot play fails each play (the player stops, then reports the error); each
// counts as played and the next one still starts.
TEST_F(RoomWidgets, ASoundPlayedThreeTimesReportsItsEndOnce) {
  QTemporaryDir folder;
  const QString sound = folder.filePath("bean.mp3");
  {
    QFile file(sound);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Text, not audio, so every play attempt fails in the media back end.
    file.write("not a sound");
  }
  // Each count ends with one playFinish. Failures follow the count, except that 0 still plays
  // once, so max gives 3, 1 and 1.
  for (int count : {3, 1, 0}) {
    XMediaPlayer player(sound);
    QSignalSpy finished(&player, &XMediaPlayer::playFinish);
    QSignalSpy failures(player.player(), QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error));
    player.setPlayCount(count);
    player.play();
    ASSERT_TRUE(lumtest::processEventsUntil([&] { return finished.count() > 0; })) << count;
    // Five more turns give a late second playFinish the chance to arrive before it is counted.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();  // nothing more comes
    EXPECT_EQ(finished.count(), 1) << count;
    EXPECT_EQ(failures.count(), std::max(count, 1)) << count;
    EXPECT_EQ(player.playsLeft(), 0);
  }
}

}  // namespace
