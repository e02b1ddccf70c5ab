// Every picture, frame and sound the classroom's video tiles, seats and windows ask for is in the build's
// own resources folder ("resources" beside this program, as beside the programs), at each of the picture
// sets the program picks for a screen. The real widgets run against that folder, set up as the program
// sets them up, and write no picture of their own: a case fails on any picture or frame the widget
// library reports missing, on a picture a style sheet of a widget names that is not there, and on a
// sound file a player was given that is not there. The sounds play through the real media back end.
#include "roomparts.h"
#include "sheetpictures.h"
#include "trackingend.h"

#include "eventloopwait.h"
#include "loadingdlg.h"
#include "messagecapture.h"
#include "pictureset.h"
#include "xbottomwidget.h"
#include "xclasshelpwidget.h"
#include "xdtclassroom.h"
#include "xglobaldata.h"
#include "xmediaplayer.h"
#include "xstudentvideobg.h"
#include "xvideownd.h"

#include <widgetkit/widgetkit.h>
#include <widgetkit/xboxtype.h>
#include <widgetkit/xframeanimations.h>
#include <widgetkit/ximagebuttons.h>
#include <widgetkit/xmaskwidgets.h>
#include <widgetkit/xmessageboxes.h>
#include <widgetkit/xshadows.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// The tracking logger the classroom window starts ends with the cases, while the home is there.
[[maybe_unused]] const bool kTrackingEnds = lumtest::endTrackingWithTheCases();

// The screens of the three picture sets: the design size and about two and three times it.
const QSize kScreens[] = {QSize(1366, 768), QSize(1920, 1080), QSize(3840, 2160)};

std::string setName(const QSize& screen) {
  return QStringLiteral("%1x%2 screen").arg(screen.width()).arg(screen.height()).toStdString();
}

// What went missing while it lived: the pictures the widget library reported, the pictures named by the
// style sheets of the widgets alive and of the application that are not there, and the sound files the
// players alive were given that are not there.
class MissingFiles {
 public:
  QStringList found() const {
    QStringList missing = lumtest::MessageCapture::messages().filter(QStringLiteral("[widgetkit] no picture"));
    for (const QString& name : sheetpictures::missing(qApp->styleSheet())) missing << "application sheet: " + name;
    QSet<QMediaPlayer*> players;
    for (QWidget* widget : QApplication::allWidgets()) {
      for (const QString& name : sheetpictures::missing(widget->styleSheet()))
        missing << QStringLiteral("%1 sheet: %2").arg(QLatin1String(widget->metaObject()->className()), name);
      for (QMediaPlayer* player : widget->findChildren<QMediaPlayer*>(QString(), Qt::FindDirectChildrenOnly))
        players.insert(player);
    }
    for (QMediaPlayer* player : qAsConst(players)) {
      const QUrl sound = player->media().request().url();
      if (sound.isEmpty()) continue;
      if (!QFileInfo::exists(sound.toLocalFile())) missing << "sound: " + sound.toString();
    }
    missing.removeDuplicates();
    return missing;
  }

 private:
  lumtest::MessageCapture capture_;
};

// What one real player did while watched: the plays that reached the end of their media, the length of
// its media, and what went wrong, a missing media back end among them (the student hears nothing then).
class PlayerWatch {
 public:
  explicit PlayerWatch(QMediaPlayer* player) : player_(player) {
    file_ = QFileInfo(player->media().request().url().toLocalFile()).fileName();
    const QMultimedia::AvailabilityStatus availability = player->availability();
    if (availability == QMultimedia::ServiceMissing)
      problems_ << QStringLiteral("no media back end: the player's service is missing");
    else if (availability != QMultimedia::Available)
      problems_ << QStringLiteral("the media back end is not available (%1)").arg(availability);
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, &context_, [this](QMediaPlayer::MediaStatus s) {
      if (s == QMediaPlayer::EndOfMedia) ++ends_;
      if (s == QMediaPlayer::InvalidMedia) problems_ << QStringLiteral("invalid media");
    });
    QObject::connect(player, &QMediaPlayer::durationChanged, &context_,
                     [this](qint64 ms) { durationMs_ = std::max(durationMs_, ms); });
    QObject::connect(player, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), &context_,
                     [this](QMediaPlayer::Error e) {
                       const QString text = player_ ? player_->errorString() : QString();
                       problems_ << QStringLiteral("error %1: %2").arg(e).arg(text);
                     });
  }

  // Until the player has ended plays of its media or something went wrong; false after a limit far above
  // any sound's length, which only keeps a stuck player from hanging the test.
  bool waitForEnds(int plays) {
    return lumtest::processEventsUntil([&] { return ends_ >= plays || !problems_.isEmpty(); }, 60000);
  }

  QString file() const { return file_; }
  int ends() const { return ends_; }
  qint64 durationMs() const { return durationMs_; }
  QStringList problems() const { return problems_; }

 private:
  QPointer<QMediaPlayer> player_;
  QObject context_;
  QString file_;
  int ends_ = 0;
  qint64 durationMs_ = 0;
  QStringList problems_;
};

// How long an animation runs at its own pace: its frame ticks up to the one that ends it (its timer
// stops there), times the tick.
class AnimationClock {
 public:
  explicit AnimationClock(xSequenceFrame* animation) {
    QTimer* timer = animation->findChild<QTimer*>(QStringLiteral("frameTimer"));
    if (timer) {
      intervalMs_ = timer->interval();
      QObject::connect(timer, &QTimer::timeout, &context_, [this] { ++ticks_; });
    }
    QObject::connect(animation, &xSequenceFrame::gifLoadEnd, &context_, [this] { ended_ = true; });
  }
  bool ended() const { return ended_; }
  qint64 lengthMs() const { return qint64(ticks_) * intervalMs_; }

 private:
  QObject context_;
  int intervalMs_ = 0;
  int ticks_ = 0;
  bool ended_ = false;
};

std::string listed(const QStringList& names) {
  return names.join(QLatin1Char('\n')).toStdString();
}

bool fire(QTimer* timer) {
  return timer && QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

// Runs an animation through all its frames, each painted; false when it is still going after many ticks.
bool playEveryFrame(xSequenceFrame* animation, int maxTicks = 200) {
  QPointer<xSequenceFrame> alive(animation);
  bool ended = false;
  QObject guard;
  QObject::connect(animation, &xSequenceFrame::gifLoadEnd, &guard, [&ended] { ended = true; });
  animation->grab();
  for (int tick = 0; tick < maxTicks && !ended && alive; ++tick) {
    fire(animation->findChild<QTimer*>(QStringLiteral("frameTimer")));
    if (alive) animation->grab();
  }
  return ended;
}

// The animations the tile made in windows of their own that still run, oldest first.
QList<xSequenceFrame*> runningAnimations(XVideoWnd& tile) {
  QList<xSequenceFrame*> found;
  for (xSequenceFrame* a : tile.findChildren<xSequenceFrame*>(QString(), Qt::FindDirectChildrenOnly)) {
    auto* timer = a->findChild<QTimer*>(QStringLiteral("frameTimer"));
    if (a->objectName() != QLatin1String("doorMovie") && timer && timer->isActive()) found << a;
  }
  return found;
}

// Plays what a tile started, and what each end starts in turn (a reward's further beans, the beans after
// an answer), until nothing runs.
bool playAllThatRuns(XVideoWnd& tile) {
  for (int round = 0; round < 10; ++round) {
    const QList<xSequenceFrame*> running = runningAnimations(tile);
    if (running.isEmpty()) return true;
    for (xSequenceFrame* animation : running)
      if (!playEveryFrame(animation)) return false;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return false;
}

// Every picture button under root shows its picture under the mouse and pressed, as a pointer passing
// over it would (no release: nothing is clicked).
void hoverAndPressPictureButtons(QWidget* root) {
  for (XBorderImage* button : root->findChildren<XBorderImage*>()) {
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(button, &enter);
    const QPoint inside = button->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, inside, button->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
  }
}

// The part of the tile its content area paints by itself, over nothing.
QImage paintedContent(XVideoWnd& tile) {
  QWidget* content = tile.findChild<QWidget*>(QStringLiteral("contentArea"));
  QImage image(content->size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  content->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  return image;
}

// The share of the picture's pixels that are drawn and not dark.
double litShare(const QImage& image) {
  if (image.isNull() || image.width() * image.height() == 0) return 0;
  qint64 lit = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      if (qAlpha(c) == 255 && std::max({qRed(c), qGreen(c), qBlue(c)}) > 48) ++lit;
    }
  return static_cast<double>(lit) / (static_cast<qint64>(image.width()) * image.height());
}

class RoomResources : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/resources")).isDir())
        << "the build's resources folder";
    facade_.create(1, QStringLiteral("app"), QString());
  }
  void TearDown() override {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (qobject_cast<XMessageBox*>(widget) || qobject_cast<CShadeWidget*>(widget)) widget->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Back to the library's own settings.
    widgetkit* settings = widgetkit::instance();
    settings->setSearchPrefix(QString());
    settings->setSkin(QString());
    settings->setImageSuffix(QString());
    settings->setImageMultiple(1);
    settings->setCtrIsScale(false);
  }

  static void usePictureSetOf(const QSize& screen) { applyPictureSet(pictureSetFor(screen.width(), screen.height())); }

  // A tile as the tile manager makes one, on the test's facade, shown.
  std::unique_ptr<XVideoWnd> tile(bool teacher, quint64 uid) {
    auto made = std::make_unique<XVideoWnd>(nullptr, teacher);
    made->setMediaFacade(&facade_);
    made->setUid(uid);
    if (teacher) made->setTeacherWnd(true);
    made->show();
    QCoreApplication::processEvents();
    return made;
  }

  SoundFacade facade_;
};

// The teacher's tile, the six seats' tiles and the own tile, in every state a tile shows.
TEST_F(RoomResources, TilesInEveryState) {
  for (const QSize& screen : kScreens) {
    SCOPED_TRACE(setName(screen));
    usePictureSetOf(screen);
    MissingFiles missing;
    {
      std::unique_ptr<XVideoWnd> teacher = tile(true, 1);
      teacher->setVolume(255);
      teacher->setAudioMuted(true);
      fire(teacher->findChild<QTimer*>(QStringLiteral("noVideoTimer")));
      teacher->grab();
    }
    for (int seat = 0; seat < 6; ++seat) {
      std::unique_ptr<XVideoWnd> student = tile(false, 100 + seat);
      student->setSelf(seat == 0);
      student->setPosition(seat);
      student->setUserBeanNum(seat * 3);
      const std::function<void(XVideoWnd&)> states[] = {
          [](XVideoWnd& t) { t.setAudioMuted(false); },
          [](XVideoWnd& t) {
            for (int volume = 0; volume <= 255; volume += 17) {
              t.setVolume(volume);
              t.grab();
            }
          },
          [](XVideoWnd& t) { t.setAudioMuted(true); },
          [](XVideoWnd& t) { t.setVideoMuted(true); },
          [](XVideoWnd& t) { t.setVideoMuted(false); },
          [](XVideoWnd& t) { t.onbShowShelter(true); },
          [](XVideoWnd& t) { t.onbShowShelter(false); },
          [](XVideoWnd& t) { fire(t.findChild<QTimer*>(QStringLiteral("noVideoTimer"))); },
          [](XVideoWnd& t) { t.setOnline(false); },
          [](XVideoWnd& t) { t.setOnline(true); },
          [](XVideoWnd& t) { t.buttonEnabled(true); },
          [](XVideoWnd& t) { t.buttonEnabled(false); },
      };
      for (const auto& state : states) {
        state(*student);
        student->grab();
      }
    }
    EXPECT_TRUE(missing.found().isEmpty()) << listed(missing.found());
  }
}

// Without video the tiles show their placeholders, not a dark rectangle: the teacher's from the start, a
// student's once no picture came for a while.
TEST_F(RoomResources, TilesWithoutVideoShowTheirPlaceholders) {
  for (const QSize& screen : kScreens) {
    SCOPED_TRACE(setName(screen));
    usePictureSetOf(screen);
    for (bool teacher : {true, false}) {
      std::unique_ptr<XVideoWnd> shown = tile(teacher, teacher ? 1 : 7);
      if (!teacher) fire(shown->findChild<QTimer*>(QStringLiteral("noVideoTimer")));
      const QImage content = paintedContent(*shown);
      ASSERT_FALSE(content.isNull());
      EXPECT_GT(litShare(content), 0.9) << (teacher ? "teacher" : "student") << " tile of " << content.width()
                                        << "x" << content.height();
    }
  }
}

// The animations on and around a tile, every frame of each painted, with their sounds. Frames have no
// picture set; the door movies play at every seat.
TEST_F(RoomResources, TileAnimationsAndSounds) {
  usePictureSetOf(kScreens[0]);
  MissingFiles missing;
  std::unique_ptr<XVideoWnd> student = tile(false, 42);
  auto* door = student->findChild<xSequenceFrame*>(QStringLiteral("doorMovie"));
  ASSERT_NE(door, nullptr);
  for (int seat = 0; seat < 6; ++seat) {
    student->setPosition(seat);
    student->playCloseDoorMovie();
    EXPECT_TRUE(playEveryFrame(door)) << "closing door, seat " << seat;
    student->playOpenDoorMovie();
    EXPECT_TRUE(playEveryFrame(door)) << "opening door, seat " << seat;
  }
  // Rewards of one bean up to ten at once, a reward counted up bean by bean, both kinds of answer with
  // their beans, and every praise.
  const std::function<void(XVideoWnd&)> animations[] = {
      [](XVideoWnd& t) {
        for (int count = 1; count <= 10; ++count) {
          t.onPlayerBeanCount(count);
          playAllThatRuns(t);
        }
      },
      [](XVideoWnd& t) { t.onPlayerAllBeanCount(3); },
      [](XVideoWnd& t) { t.beanBulletMovie(1, 2); },
      [](XVideoWnd& t) { t.beanBulletMovie(2, 1); },
      [](XVideoWnd& t) {
        for (int praise = 0; praise <= 3; ++praise) {
          t.thumBupMovie(praise);
          playAllThatRuns(t);
        }
      },
  };
  for (const auto& animation : animations) {
    animation(*student);
    EXPECT_TRUE(playAllThatRuns(*student));
  }
  EXPECT_TRUE(missing.found().isEmpty()) << listed(missing.found());
}

// The classroom window of a duplex lesson with its bars and seats, the help pop-up, the reconnecting
// notice and the remote-login box at each picture set; the three reward animations with their sounds and
// the end-of-class countdown.
class PicturesRoom : public XDTClassRoom {
 public:
  SoundFacade facade;

 protected:
  XMeidaFactory* media() const override { return const_cast<SoundFacade*>(&facade); }
};

TEST_F(RoomResources, ClassroomWindowSeatsAndNotices) {
  XGlobalData::instance()->iniLiveRoomData(
      QStringLiteral(R"({"liveInfo":{"liveId":2002,"courseId":88,"unitName":"Unit 7","diffTime":720,)"
                     R"("allTime":2700,"timeStamp":%1},"curUserInfo":{"userUid":7001},"sdk":{"sdkType":1,"duplexMode":1}})")
          .arg(QDateTime::currentSecsSinceEpoch()));
  for (const QSize& screen : kScreens) {
    SCOPED_TRACE(setName(screen));
    usePictureSetOf(screen);
    MissingFiles missing;
    {
      PicturesRoom room;
      room.initTitleBar();
      room.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
      room.show();
      QCoreApplication::processEvents();
      room.grab();
      hoverAndPressPictureButtons(&room);
      ASSERT_NE(room.bottomWidget(), nullptr);
      const QList<XStudentVideoBG*> seats = room.bottomWidget()->seatTiles();
      ASSERT_EQ(seats.size(), 6);
      for (int seat = 0; seat < 6; ++seat) {
        XStudentVideoBG* background = seats[seat];
        background->setPicture(seat);
        background->showOverlay(true);
        background->grab();
        background->showOverlay(false);
      }
      room.onClassHelp(500, 60);
      ASSERT_NE(room.classHelpWidget(), nullptr);
      room.classHelpWidget()->grab();
      hoverAndPressPictureButtons(room.classHelpWidget());
      room.classHelpWidget()->hide();
      room.startRecoverLoading();
      room.grab();
      room.stopRecoverLoading();
      room.onLoginDialog();
      ASSERT_NE(room.loginBox(), nullptr);
      room.loginBox()->grab();
      // Frames have no picture set: the animations play once, at the first.
      if (&screen == &kScreens[0]) {
        const std::function<void()> rewards[] = {[&] { room.playOneBeanGif(); }, [&] { room.playMoreBeanGif(3); },
                                                 [&] { room.playAllBeanGif(); }};
        for (const auto& reward : rewards) {
          reward();
          ASSERT_NE(room.beanAnimation(), nullptr);
          EXPECT_TRUE(playEveryFrame(room.beanAnimation(), 400));
          room.unInitBeanGif();
        }
        // The countdown's face reads its frames itself: each one it paints is there.
        loadingDlg countdown(&room);
        countdown.setSeconds(5);
        countdown.start();
        QStringList absentFrames;
        for (int tick = 0; tick < 80; ++tick) {
          if (!QFileInfo::exists(countdown.face()->currentFramePath()))
            absentFrames << countdown.face()->currentFramePath();
          countdown.face()->updateFrame();
        }
        absentFrames.removeDuplicates();
        EXPECT_TRUE(absentFrames.isEmpty()) << listed(absentFrames);
      }
      EXPECT_TRUE(missing.found().isEmpty()) << listed(missing.found());
      room.hide();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Each sound the classroom and its tiles play, loaded and played to its end by the real player as the
// programs start it, on a machine without an audio device: the rewards' chimes (the several beans' one
// once a bean), the stage's and the bean's. A missing media back end or decoder fails, as does a player
// error. A reward's chime lasts as long as its animation (a tenth either way), whose frames run meanwhile.
TEST_F(RoomResources, EverySoundPlaysToItsEnd) {
  usePictureSetOf(kScreens[0]);
  {
    PicturesRoom room;
    room.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    room.show();
    QCoreApplication::processEvents();
    struct Reward {
      const char* file;
      std::function<QMediaPlayer*()> play;
      int plays;
    } rewards[] = {
        {"addOnebean.mp3", [&] { room.playOneBeanGif(); return room.beanSoundPlayer(); }, 1},
        {"bean+3+5.mp3",
         [&]() -> QMediaPlayer* {
           room.playMoreBeanGif(3);
           auto* sound = room.findChild<XMediaPlayer*>(QStringLiteral("beanSound"));
           return sound ? sound->player() : nullptr;
         },
         3},
        {"addAllBean.mp3", [&] { room.playAllBeanGif(); return room.beanSoundPlayer(); }, 1},
    };
    for (const Reward& reward : rewards) {
      SCOPED_TRACE(reward.file);
      QMediaPlayer* player = reward.play();
      ASSERT_NE(player, nullptr);
      ASSERT_NE(room.beanAnimation(), nullptr);
      PlayerWatch sound(player);
      AnimationClock animation(room.beanAnimation());
      EXPECT_EQ(sound.file(), QLatin1String(reward.file));
      EXPECT_TRUE(sound.waitForEnds(reward.plays)) << "plays ended: " << sound.ends();
      EXPECT_TRUE(sound.problems().isEmpty()) << listed(sound.problems());
      EXPECT_EQ(sound.ends(), reward.plays);
      ASSERT_TRUE(lumtest::processEventsUntil([&] { return animation.ended(); }, 60000));
      const qint64 chimeMs = sound.durationMs() * reward.plays;
      EXPECT_NEAR(chimeMs, animation.lengthMs(), animation.lengthMs() / 10)
          << "the chime " << sound.durationMs() << " ms x " << reward.plays << ", the animation "
          << animation.lengthMs() << " ms";
      room.unInitBeanGif();
    }
    room.hide();
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  std::unique_ptr<XVideoWnd> student = tile(false, 42);
  student->setPosition(2);
  struct TileSound {
    const char* file;
    const char* player;
    std::function<void(XVideoWnd&)> play;
  } tileSounds[] = {
      {"upDownStage.mp3", "stageSound", [](XVideoWnd& t) { t.playCloseDoorMovie(); }},
      {"upDownStage.mp3", "stageSound", [](XVideoWnd& t) { t.playOpenDoorMovie(); }},
      {"addBean123.mp3", "beanSound", [](XVideoWnd& t) { t.onPlayerBeanCount(2); }},
  };
  for (const TileSound& played : tileSounds) {
    SCOPED_TRACE(played.file);
    played.play(*student);
    auto* player = student->findChild<QMediaPlayer*>(QLatin1String(played.player));
    ASSERT_NE(player, nullptr);
    PlayerWatch sound(player);
    EXPECT_EQ(sound.file(), QLatin1String(played.file));
    EXPECT_TRUE(sound.waitForEnds(1)) << "plays ended: " << sound.ends();
    EXPECT_TRUE(sound.problems().isEmpty()) << listed(sound.problems());
    EXPECT_EQ(sound.ends(), 1);
    EXPECT_TRUE(playAllThatRuns(*student));
  }
}

// The widget library's windows that show pictures: the system tip and the message boxes, under each of
// the programs' picture sets, and the tip and the box under the library's own settings.
TEST_F(RoomResources, WidgetLibraryWindows) {
  const std::function<void()> windows[] = {
      [] {
        XSystemTipDialog tip;
        tip.setBoxType(BoxWarning);
        tip.show();
        tip.grab();
      },
      [] {
        auto* box = new XMessageBox();
        box->setBackLogin();
        box->show();
        box->grab();
        box->close();
      },
      [] {
        auto* box = new XMessageBox();
        box->setLiveRoomLogin();
        box->show();
        box->grab();
        box->close();
      },
  };
  const auto confirm = [] {
    auto* box = new XInputMessageBox();
    box->show();
    box->grab();
    box->findChild<QLineEdit*>()->setText(QStringLiteral("1"));
    box->grab();
    box->close();
  };
  for (const QSize& screen : kScreens) {
    SCOPED_TRACE(setName(screen));
    usePictureSetOf(screen);
    MissingFiles missing;
    for (const auto& window : windows) window();
    confirm();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(missing.found().isEmpty()) << listed(missing.found());
  }
  SCOPED_TRACE("the library's own settings");
  TearDown();
  MissingFiles missing;
  for (const auto& window : windows) window();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(missing.found().isEmpty()) << listed(missing.found());
}

}  // namespace
