/*
 * Widget tests for XVideoWnd, the tile that shows one participant's video. Each test builds a tile
 * through the VideoTile fixture, which writes solid-colour images for the tile's pictures and
 * records its mute calls. The test then feeds the tile I420 pictures through setYUV, drives its
 * setters and timers, and checks painted pixels, child widgets found by object name, recorded
 * engine calls, log lines and events on the message bus. Pixel checks allow a tolerance, because
 * each picture goes through YUV conversion and scaling.
 */
#include "comfunction.h"
#include "eventloopwait.h"
#include "geosobserverscheduler.h"
#include "messagecapture.h"
#include "pixels.h"
#include "testframes.h"
#include "tiletesting.h"
#include "xglobaldata.h"
#include "xvideownd.h"

#include "widgetkit/widgetkit.h"
#include "widgetkit/ximagebuttons.h"
#include "widgetkit/xlabels.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <climits>

namespace {

using tiletesting::paintedContent;

// Records one bus event.
class BusRecorder : public QObject {
  Q_OBJECT

 public:
  // Subscribes by name for its whole lifetime and unsubscribes in its destructor; name_ is only a
  // pointer, so the string must outlive the recorder, as the literals used here do.
  explicit BusRecorder(const char* name) : name_(name) { eosSubscribe(name, this, SLOT(onEvent(const QVariantList&))); }
  ~BusRecorder() override { eosUnsubscribe(name_, this, SLOT(onEvent(const QVariantList&))); }
  QList<QVariantList> events;

 public slots:
  void onEvent(const QVariantList& args) { events << args; }

 private:
  const char* name_;
};

class VideoTile : public ::testing::Test {
 protected:
  // Sizes expected below, such as the 192x108 that restoreWndSize brings back, depend on this
  // width.
  void SetUp() override { ASSERT_EQ(XGlobalData::instance()->videoTileWidth, 192.0); }

  // A shown student tile of the given size (the layout settled), with its RTC calls recorded.
  std::unique_ptr<XVideoWnd> makeTile(QSize size = QSize(192, 108), bool teacher = false) {
    // The tile has no parent, so it is a window of its own; show and processEvents let its layout
    // settle before any size is read.
    auto tile = std::make_unique<XVideoWnd>(nullptr, teacher);
    tile->setMediaFacade(&facade_);
    tile->resize(size);
    tile->show();
    QCoreApplication::processEvents();
    return tile;
  }
  void feed(XVideoWnd& tile, int width, int height) {
    testframes::I420Picture picture = testframes::fromImage(testframes::fourColourImage(width, height));
    // copyOf gives the frame planes of its own, so picture can go out of scope while the tile
    // still holds the frame.
    XVideoFrame frame = XVideoFrame::copyOf(picture.sdkFrame());
    tile.setYUV(frame);
  }
  QTimer* noVideoTimer(XVideoWnd& tile) { return tile.findChild<QTimer*>("noVideoTimer"); }
  // Returns a copy; a test that needs a fresh list clears the recorded calls directly.
  QStringList calls() const { return facade_.recorded()->calls; }

  // Declared before facade_, so the picture files are written before the rest of the fixture is
  // built and before any tile exists.
  TilePictures pictures_;
  MuteRecordingFacade facade_;
};

bool near(const QImage& image, int x, int y, const QColor& colour) {
  // A tolerance of 12 per channel absorbs rounding from YUV conversion and scaling.
  return pixels::near(image.pixelColor(x, y), colour, 12);
}

// The picture is scaled to cover the tile and cut in the centre; what shows is read off the painted
// pixels of a four-colour picture (its left eighth, its top eighth, then two halves).
TEST_F(VideoTile, PicturesCoverTheTileCutInTheCentre) {
  const struct {
    QSize frame;
    QSize tile;
    QSize scaled;
    QRect visible;
    QRect source;  // the visible part in the picture's own pixels
  } cases[] = {
      {{640, 480}, {192, 108}, {192, 144}, {0, 18, 192, 108}, {0, 60, 640, 360}},
      {{1280, 720}, {192, 144}, {256, 144}, {32, 0, 192, 144}, {160, 0, 960, 720}},
      {{320, 180}, {192, 108}, {192, 108}, {0, 0, 192, 108}, {0, 0, 320, 180}},
  };
  for (const auto& c : cases) {
    const XVideoWnd::CoverCrop crop = XVideoWnd::coverCrop(c.frame, c.tile);
    EXPECT_EQ(crop.scaled, c.scaled) << c.frame.width();
    EXPECT_EQ(crop.visible, c.visible) << c.frame.width();
    EXPECT_EQ(crop.source, c.source) << c.frame.width();

    auto tile = makeTile(c.tile);
    ASSERT_EQ(tile->size(), c.tile);
    feed(*tile, c.frame.width(), c.frame.height());
    // lastFrameSize reports the tile size the frame was fitted to, not the size of the picture.
    EXPECT_EQ(tile->lastFrameSize(), c.tile);
    const QImage shown = paintedContent(*tile);
    // Where each colour's region of the scaled picture lies on the tile.
    const int band = c.scaled.width() / 8 - c.visible.x();  // right edge of the left band on the tile
    // First case: 144/8 - 18 = 0, so the top band is cut away and the right colour shows at the
    // top; second case: 144/8 - 0 = 18 leaves it visible.
    const int top = c.scaled.height() / 8 - c.visible.y();  // bottom edge of the top band on the tile
    const int middle = c.scaled.width() / 2 - c.visible.x();
    const int w = c.tile.width();
    const int h = c.tile.height();
    if (band > 3) {
      EXPECT_TRUE(near(shown, band / 2, h / 2, testframes::bandColour())) << c.frame.width();
    } else {
      EXPECT_TRUE(near(shown, 1, h / 2, testframes::leftColour())) << "the band is cut away " << c.frame.width();
    }
    if (top > 3) {
      EXPECT_TRUE(near(shown, (middle + w) / 2, top / 2, testframes::topColour())) << c.frame.width();
    } else {
      EXPECT_TRUE(near(shown, (middle + w) / 2, 1, testframes::rightColour())) << "the top is cut away " << c.frame.width();
    }
    // The left and right halves meet at the middle of the bottom row, which shows that the picture
    // is centred.
    EXPECT_TRUE(near(shown, middle - 4, h - 3, testframes::leftColour())) << c.frame.width();
    EXPECT_TRUE(near(shown, middle + 4, h - 3, testframes::rightColour())) << c.frame.width();
    EXPECT_TRUE(near(shown, w - 1, h - 1, testframes::rightColour())) << c.frame.width();
  }
}

// Sizes that would divide by zero, or a covering size beyond the int range, draw nothing. A cover of
// 16 GB is only a measure: what is drawn is the single pixel under the tile.
TEST_F(VideoTile, ZeroSizesAndHugeCoversAreIgnored) {
  // A zero width or height in either size makes the crop invalid instead of dividing by zero.
  EXPECT_FALSE(XVideoWnd::coverCrop({0, 480}, {192, 108}).isValid());
  EXPECT_FALSE(XVideoWnd::coverCrop({640, 0}, {192, 108}).isValid());
  EXPECT_FALSE(XVideoWnd::coverCrop({640, 480}, {0, 108}).isValid());
  EXPECT_FALSE(XVideoWnd::coverCrop({640, 480}, {192, 0}).isValid());
  // Covering 1920 pixels of width from a 1-pixel-wide picture multiplies its height by 1920, which
  // for INT_MAX rows goes beyond int.
  EXPECT_FALSE(XVideoWnd::coverCrop({1, INT_MAX}, {1920, 1080}).isValid());
  // Scaling by 1920 gives an enormous covered height, but the tile's 1080 rows span less than one
  // picture row, so the source is one pixel near row 20000, the middle of 40000.
  const XVideoWnd::CoverCrop thin = XVideoWnd::coverCrop({1, 40000}, {1920, 1080});
  ASSERT_TRUE(thin.isValid());
  EXPECT_EQ(thin.source.size(), QSize(1, 1));
  EXPECT_NEAR(thin.source.y(), 20000, 1);
  EXPECT_TRUE(XVideoWnd::coverCrop({1, 200}, {192, 108}).isValid());

  auto tile = makeTile();
  // A default frame has no planes, so it is ignored and the tile keeps its default picture.
  XVideoFrame empty;
  tile->setYUV(empty);
  EXPECT_TRUE(tile->frameImage().isNull());
  EXPECT_TRUE(tile->showsDefault());
  tile->setImage(QImage());
  EXPECT_TRUE(tile->frameImage().isNull());
  // A tile in its seat can be squeezed to nothing.
  QWidget seat;
  // The tile is squeezed to zero size, so no covering crop exists and neither setYUV nor setImage
  // produces a frame image.
  XVideoWnd squeezed(&seat, false);
  squeezed.resize(0, 0);
  feed(squeezed, 64, 36);
  squeezed.setImage(testframes::fourColourImage(64, 36));
  EXPECT_TRUE(squeezed.frameImage().isNull());
}

// Frames keep the no-video timer going; when it fires, the default picture shows.
TEST_F(VideoTile, TheNoVideoTimerBringsTheDefaultPictureBack) {
  auto tile = makeTile();
  QTimer* timer = noVideoTimer(*tile);
  ASSERT_NE(timer, nullptr);
  // Six seconds without frames; the test fires the timer by hand instead of waiting.
  EXPECT_EQ(timer->interval(), 6000);
  EXPECT_TRUE(timer->isActive());
  EXPECT_TRUE(tile->showsDefault());
  feed(*tile, 320, 180);
  EXPECT_FALSE(tile->showsDefault());
  // Pixel 150,60 lies right of the middle of a 320x180 picture that covers the tile exactly, so it
  // shows the right colour while video plays and the default colour after a reset.
  EXPECT_TRUE(near(paintedContent(*tile), 150, 60, testframes::rightColour()));
  {
    lumtest::MessageCapture capture;
    ASSERT_TRUE(tiletesting::fire(timer));
    EXPECT_TRUE(capture.saw("[ XVideoWnd ][ onShowDefalutPix ]"));
    EXPECT_TRUE(capture.saw("showdefalutPixmap:  true"));
  }
  EXPECT_TRUE(tile->showsDefault());
  EXPECT_FALSE(tile->hasVideoStream());
  // The timer stays stopped once it has fired, and the next frame starts it again.
  EXPECT_FALSE(timer->isActive());
  EXPECT_TRUE(near(paintedContent(*tile), 150, 60, TilePictures::defaultColour()));
  feed(*tile, 320, 180);
  EXPECT_TRUE(timer->isActive());
  EXPECT_TRUE(near(paintedContent(*tile), 150, 60, testframes::rightColour()));
}

// With the camera muted, a frame draws nothing and leaves the timer stopped.
TEST_F(VideoTile, AFrameWhileTheCameraIsOffDrawsNothing) {
  auto tile = makeTile();
  tile->setUid(31);
  // On a remote tile, muting video sends muteRemoteVideoStream for its uid and stops the no-video
  // timer.
  tile->setVideoMuted(true);
  EXPECT_EQ(calls(), QStringList{"muteRemoteVideoStream 31 1"});
  EXPECT_TRUE(tile->isVideoMuted());
  EXPECT_TRUE(tile->findChild<QWidget*>("cameraOffPicture")->isVisible());
  EXPECT_FALSE(noVideoTimer(*tile)->isActive());
  feed(*tile, 320, 180);
  // The frame is dropped rather than stored, so nothing is painted under the camera-off picture.
  EXPECT_TRUE(tile->frameImage().isNull());
  EXPECT_FALSE(noVideoTimer(*tile)->isActive());
  EXPECT_TRUE(tile->showsDefault());
  tile->setVideoMuted(false);
  // Unmuting starts the timer again, so a tile that then gets no frames still goes back to its
  // default picture.
  EXPECT_TRUE(noVideoTimer(*tile)->isActive());
  EXPECT_FALSE(tile->findChild<QWidget*>("cameraOffPicture")->isVisible());
  feed(*tile, 320, 180);
  EXPECT_FALSE(tile->frameImage().isNull());
}

// Volume levels 0..255 show one of seven icons; louder reports show the loudest; a muted microphone
// keeps its icon.
TEST_F(VideoTile, TheVolumeShowsItsLevelUnlessTheMicrophoneIsMuted) {
  auto tile = makeTile();
  auto* icon = tile->findChild<XBorderLabel*>("volumeIcon");
  EXPECT_EQ(icon->imagePath(), "/videoWidget/ic_yl_0") << "muted look at first";
  const struct {
    int volume;
    const char* icon;
  } cases[] = {{255, "/videoWidget/ic_yl_6"}, {42, "/videoWidget/ic_yl_0"},  {43, "/videoWidget/ic_yl_1"},
               {128, "/videoWidget/ic_yl_3"}, {1020, "/videoWidget/ic_yl_6"}, {-3, "/videoWidget/ic_yl_0"}};
  for (const auto& c : cases) {
    tile->setVolume(c.volume);
    EXPECT_EQ(icon->imagePath(), c.icon) << c.volume;
  }
  tile->setUid(8);
  tile->setVolume(200);
  // While the microphone is muted the icon stays at level 0, whatever volume is reported.
  tile->setAudioMuted(true);
  EXPECT_EQ(icon->imagePath(), "/videoWidget/ic_yl_0");
  tile->setVolume(255);
  EXPECT_EQ(icon->imagePath(), "/videoWidget/ic_yl_0");
  // After updateAudioMuted unmutes, a reported volume moves the icon again.
  tile->updateAudioMuted(true);
  tile->updateAudioMuted(false);
  tile->setVolume(255);
  EXPECT_EQ(icon->imagePath(), "/videoWidget/ic_yl_6");
  // Both the remote mute and the unmute for uid 8 reached the engine.
  EXPECT_EQ(calls(), (QStringList{"muteRemoteAudioStream 8 1", "muteRemoteAudioStream 8 0"}));
  // On the user's own tile, muting goes to the local stream instead.
  tile->setSelf(true);
  tile->setAudioMuted(true);
  EXPECT_EQ(calls().last(), "muteLocalAudioStream 1");
}

TEST_F(VideoTile, BeansStopAtNinetyNineWithALogLine) {
  auto tile = makeTile();
  auto* label = tile->findChild<QLabel*>("beanCountLabel");
  lumtest::MessageCapture capture;
  // 99 is shown with no log line; anything larger is clamped to 99 and logged with the value that
  // was asked for.
  tile->setUserBeanNum(99);
  EXPECT_EQ(label->text(), "99");
  EXPECT_FALSE(capture.saw("beanNum greater than 99!"));
  tile->setUserBeanNum(120);
  EXPECT_EQ(tile->beanCount(), 99);
  EXPECT_EQ(label->text(), "99");
  EXPECT_TRUE(capture.saw("[ XVideoWnd ][ setUserBeanNum ]"));
  EXPECT_TRUE(capture.saw("beanNum greater than 99! beanNum= 120"));
}

// A name longer than 65 pixels is cut with an ellipsis and shows itself whole in a tip above.
TEST_F(VideoTile, ALongNameIsElidedWithATip) {
  auto tile = makeTile();
  auto* label = tile->findChild<XLabel*>("nameLabel");
  const struct {
    QString name;
    bool elided;
  } cases[] = {{"Li", false}, {QString::fromUtf8("Alexandrina Wilhelmina 王小明"), true}};
  for (const auto& c : cases) {
    tile->setUserName(c.name);
    EXPECT_EQ(tile->userName(), c.name);
    EXPECT_EQ(label->text() != c.name, c.elided) << label->text().toStdString();
    if (c.elided) {
      EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
    }
    // Entering the label brings up its tip window, which is visible only when the text was cut; a
    // Leave follows each case so the next one starts with a fresh Enter.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(label, &enter);
    QCoreApplication::processEvents();
    ASSERT_NE(label->tipWindow(), nullptr);
    EXPECT_EQ(label->tipWindow()->isVisible(), c.elided) << c.name.toStdString();
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(label, &leave);
  }
}

TEST_F(VideoTile, SeatsZeroToFiveHaveABadgeAndEverySeatItsBackground) {
  auto tile = makeTile();
  auto* badge = tile->findChild<XBorderLabel*>("seatBadge");
  auto* background = tile->findChild<XBorderLabel*>("seatBackground");
  EXPECT_FALSE(background->isVisible());
  // Seat 2 selects the third badge name, in the order of the badges that TilePictures writes.
  tile->setPosition(2);
  EXPECT_EQ(badge->imagePath(), "/pic_zbj_sx");
  // Seat 7 has no badge, so the previous badge stays, and the seat background with the offline
  // image is shown.
  tile->setPosition(7);
  EXPECT_EQ(tile->position(), 7);
  EXPECT_EQ(badge->imagePath(), "/pic_zbj_sx") << "left as it was";
  EXPECT_EQ(background->imagePath(), "/videoWidget/student_offline");
  EXPECT_TRUE(background->isVisible());
  tile->setPosition(5);
  EXPECT_EQ(badge->imagePath(), "/pic_zbj_moon");
}

// Going offline shows the offline picture and asks the engine for the student's picture again, except
// on the student's own tile; a teacher tile only notes it.
TEST_F(VideoTile, GoingOfflineUnmutesAnotherStudentsVideo) {
  auto other = makeTile();
  // The uid has bits above 32, but the engine calls take a uint, so the recorded calls carry only
  // the low 32 bits: 0x42 = 66.
  other->setUid(0x100000042ull);
  other->setVideoMuted(true);
  // Going offline then clears both the shelter and the camera mute, which leaves the offline
  // picture as the only overlay.
  other->onbShowShelter(true);
  other->setOnline(false);
  // The first call comes from setVideoMuted, the unmute from setOnline(false).
  EXPECT_EQ(calls(), (QStringList{"muteRemoteVideoStream 66 1", "muteRemoteVideoStream 66 0"}));
  EXPECT_FALSE(other->isOnline());
  EXPECT_FALSE(other->isShelter());
  EXPECT_FALSE(other->isCameraMuted());
  EXPECT_TRUE(other->findChild<QWidget*>("offlinePicture")->isVisible());
  EXPECT_FALSE(other->findChild<QWidget*>("cameraOffPicture")->isVisible());
  // The bottom bar is disabled while the student is offline.
  EXPECT_FALSE(other->findChild<QWidget*>("bottomBar")->isEnabled());
  // With the camera mute cleared, the no-video timer runs again.
  EXPECT_TRUE(noVideoTimer(*other)->isActive());
  // Nothing painted over the offline picture.
  EXPECT_EQ(paintedContent(*other).pixelColor(100, 50).alpha(), 0);

  facade_.recorded()->calls.clear();
  auto own = makeTile();
  own->setUid(43);
  // On the user's own tile, going offline sends no engine call.
  own->setSelf(true);
  own->setOnline(false);
  EXPECT_TRUE(calls().isEmpty());
  own->setOnline(true);
  EXPECT_FALSE(own->findChild<QWidget*>("offlinePicture")->isVisible());

  auto teacher = makeTile(QSize(296, 222), true);
  teacher->setUid(44);
  // A teacher tile sends no engine call and shows no offline picture; it keeps painting its
  // default picture.
  teacher->setOnline(false);
  EXPECT_TRUE(calls().isEmpty());
  EXPECT_FALSE(teacher->findChild<QWidget*>("offlinePicture")->isVisible());
  EXPECT_TRUE(near(paintedContent(*teacher), 100, 100, TilePictures::teacherDefaultColour()));
}

// A click on live video of an online student publishes "IsShelter" [shelter, uid, title]; over the
// default picture nothing is published.
TEST_F(VideoTile, AClickOverLiveVideoAsksForTheShelter) {
  BusRecorder shelter("IsShelter");
  auto tile = makeTile();
  tile->setUid(77);
  tile->setTitleText(QString::fromUtf8("金星"));
  QWidget* content = tile->findChild<QWidget*>("contentArea");
  auto click = [&](QWidget* target) {
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
    QCoreApplication::processEvents();
  };
  // Before any frame the tile shows its default picture, so this click publishes nothing.
  click(content);
  EXPECT_TRUE(shelter.events.isEmpty()) << "default picture";
  feed(*tile, 320, 180);
  click(content);
  // A click on the bottom bar is passed on to the content area and publishes as well.
  click(tile->findChild<QWidget*>("bottomBar"));
  ASSERT_EQ(shelter.events.size(), 2) << "one event a click, also where the click passes on to the content area";
  // The arguments are the shelter state false, the uid as qulonglong and the title text.
  EXPECT_EQ(shelter.events[0], (QVariantList{false, QVariant::fromValue<qulonglong>(77), QString::fromUtf8("金星")}));
  tile->onbShowShelter(true);
  EXPECT_TRUE(tile->findChild<QWidget*>("shelterPicture")->isVisible());
  // While the shelter is shown, the content area leaves the frame unpainted.
  EXPECT_EQ(paintedContent(*tile).pixelColor(100, 50).alpha(), 0) << "the frame is not drawn over the shelter";
  click(tile->findChild<QWidget*>("shelterPicture"));
  ASSERT_EQ(shelter.events.size(), 3);
  // A click on the shelter picture publishes with shelter true.
  EXPECT_EQ(shelter.events[2][0], true);
  tile->setOnline(false);
  // Once the student is offline, clicks publish nothing even after a frame has been fed.
  feed(*tile, 320, 180);
  click(content);
  EXPECT_EQ(shelter.events.size(), 3) << "offline";
}

TEST_F(VideoTile, TeacherTileSizesAndBars) {
  auto tile = makeTile(QSize(296, 222), true);
  EXPECT_TRUE(tile->findChild<QWidget*>("titleLabel")->isHidden());
  EXPECT_TRUE(tile->findChild<QWidget*>("seatBadge")->isHidden());
  EXPECT_TRUE(tile->findChild<QWidget*>("cameraButton")->isHidden());
  // Teacher sizes are given in base units and passed through widgetkit::ratioScale, so the checks
  // hold at any scale factor.
  EXPECT_EQ(tile->findChild<QWidget*>("micGroup")->size(), widgetkit::ratioScale(38, 22));
  EXPECT_EQ(tile->findChild<QWidget*>("bottomBar")->height(), widgetkit::ratioScale(216, 32).height());
  EXPECT_EQ(tile->viewHandle(), 0);
  // The minimum size is scaled and applies only to a teacher tile; a student tile keeps its own.
  tile->setTeacherWndMinSize(158, 119);
  EXPECT_EQ(tile->minimumSize(), widgetkit::ratioScale(158, 119));
  EXPECT_TRUE(near(paintedContent(*tile), 148, 111, TilePictures::teacherDefaultColour()))
      << "a teacher tile shows its default picture while video is announced";

  auto student = makeTile();
  const QSize before = student->minimumSize();
  student->setTeacherWndMinSize(158, 119);
  EXPECT_EQ(student->minimumSize(), before);
  // Making a student tile a teacher tile hides the bean pill and resizes the tile to the scaled
  // teacher size.
  student->setTeacherWnd(true);
  EXPECT_TRUE(student->isVisible());
  EXPECT_TRUE(student->findChild<QWidget*>("beanPill")->isHidden());
  EXPECT_EQ(student->size(), widgetkit::ratioScale(296, 222));
}

TEST_F(VideoTile, PlacementValuesAreKept) {
  auto tile = makeTile();
  tile->setSeatPos(30, 40);
  tile->setStageRect(1, 2, 3, 4);
  EXPECT_EQ(tile->stageRect(), QRect(1, 2, 3, 4));
  // setMoveArea returns true for an empty rect and false for this one, and moveArea returns the
  // rect it was given.
  EXPECT_TRUE(tile->setMoveArea(QRect()));
  EXPECT_FALSE(tile->setMoveArea(QRect(0, 0, 10, 10)));
  EXPECT_EQ(tile->moveArea(), QRect(0, 0, 10, 10));
  tile->resize(300, 300);
  // Restoring with true brings back the 192x108 student size at the seat position set above; with
  // false the width comes from ComFunction::scaledWidth(241).
  tile->restoreWndSize(true);
  EXPECT_EQ(tile->size(), QSize(192, 108));
  EXPECT_EQ(tile->pos(), QPoint(30, 40));
  tile->restoreWndSize(false);
  EXPECT_EQ(tile->width(), static_cast<int>(ComFunction::scaledWidth(241)));
}

TEST_F(VideoTile, DestructionIsAnnouncedWithTheUid) {
  BusRecorder destroyed("videoWndDestroy");
  {
    auto tile = makeTile();
    // A uid above 32 bits; it is published whole, as qulonglong, when the tile is destroyed at the
    // end of this scope.
    tile->setUid(0x1234567890ull);
  }
  ASSERT_EQ(destroyed.events.size(), 1);
  EXPECT_EQ(destroyed.events[0][0].toULongLong(), 0x1234567890ull);
}

}  // namespace

#include "videotile_test.moc"
