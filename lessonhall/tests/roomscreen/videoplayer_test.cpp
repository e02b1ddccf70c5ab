// The classroom window's courseware video player: opened over the page with the lesson's sound muted, kept
// for the same video and replaced for another, closed with the sound back, held back while the window is
// minimised, and reached by the teacher's video commands. No browser engine runs here: the player is the
// real one, without its page host.
#include "roomscreenfixture.h"

#include "comfunction.h"
#include "lumrequestids.h"
#include "xvideownd.h"
#include "xvideowndmgr.h"
#include "xwebvideoplayer.h"

#include <QPointer>

namespace {

using RoomVideoPlayer = RoomScreen;

const QString kFirstVideo = QStringLiteral("http://127.0.0.1/videos/first.mp4");
const QString kSecondVideo = QStringLiteral("http://127.0.0.1/videos/second.mp4");

// Where the player goes: over the page, moved down by the title strip.
QRect playerPlace(const QWidget* page) {
  return QRect(page->x(), page->y() + static_cast<int>(ComFunction::scaledHeight(40)), page->width(), page->height());
}

// Whether a is stacked above b (both children of one widget).
bool above(const QWidget* a, const QWidget* b) {
  const QObjectList& order = a->parentWidget()->children();
  return order.indexOf(const_cast<QWidget*>(a)) > order.indexOf(const_cast<QWidget*>(b));
}

void deleteDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST_F(RoomVideoPlayer, TheSameVideoKeepsPlayingAnotherReplacesItAndTheLessonStaysMuted) {
  MadeSoundFacade facade;
  FacadeRoom room(&facade);
  QWidget* page = putPage(room, QSize(600, 300), 20);
  ASSERT_TRUE(shown(room));

  room.showVideoPlayerWnd(kFirstVideo);
  QPointer<XWebVideoPlayer> first = room.videoPlayer();
  ASSERT_TRUE(first);
  EXPECT_EQ(room.webVideoPlayer(), first.data()) << "the teacher's video commands reach the player shown";
  EXPECT_EQ(first->parentWidget(), &room);
  EXPECT_EQ(first->videoUrl(), kFirstVideo);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->geometry(), playerPlace(page));
  EXPECT_EQ(room.childAt(first->geometry().center()), first.data()) << "the player is in front of the page";
  EXPECT_EQ(facade.made->calls, QStringList{"enableAudio 0"});

  // Asked again for the video it shows (the teacher's own tick changes nothing): nothing happens.
  room.showVideoPlayerWnd(kFirstVideo, true);
  deleteDeferred();
  EXPECT_EQ(room.videoPlayer(), first.data());
  EXPECT_EQ(facade.made->calls, QStringList{"enableAudio 0"});

  // Another video: a new player, the old one gone, and the sound never came back in between.
  room.showVideoPlayerWnd(kSecondVideo, false);
  QPointer<XWebVideoPlayer> second = room.videoPlayer();
  ASSERT_TRUE(second);
  EXPECT_NE(second.data(), first.data());
  EXPECT_EQ(second->videoUrl(), kSecondVideo);
  deleteDeferred();
  EXPECT_FALSE(first);
  EXPECT_EQ(facade.made->calls, (QStringList{"enableAudio 0", "enableAudio 0"}));

  // The same address while the player is hidden is opened anew.
  second->hide();
  room.showVideoPlayerWnd(kSecondVideo);
  deleteDeferred();
  EXPECT_FALSE(second);
  ASSERT_NE(room.videoPlayer(), nullptr);
  EXPECT_TRUE(room.videoPlayer()->isVisible());
  EXPECT_EQ(room.findChildren<XWebVideoPlayer*>().size(), 1);
}

TEST_F(RoomVideoPlayer, ClosingThePlayerGivesTheLessonItsSoundBack) {
  MadeSoundFacade facade;
  FacadeRoom room(&facade);
  putPage(room, QSize(600, 300));
  ASSERT_TRUE(shown(room));
  room.showVideoPlayerWnd(kFirstVideo);
  QPointer<XWebVideoPlayer> player = room.videoPlayer();
  ASSERT_TRUE(player);

  // The player page's close call.
  ASSERT_TRUE(QMetaObject::invokeMethod(player, "onClose"));
  EXPECT_EQ(room.videoPlayer(), nullptr);
  EXPECT_EQ(room.webVideoPlayer(), nullptr);
  deleteDeferred();
  EXPECT_FALSE(player);
  EXPECT_EQ(facade.made->calls, (QStringList{"enableAudio 0", "enableAudio 1"}));

  // A close without a player still gives the sound back.
  room.onWebVideoClose();
  EXPECT_EQ(facade.made->calls, (QStringList{"enableAudio 0", "enableAudio 1", "enableAudio 1"}));
}

TEST_F(RoomVideoPlayer, TheTeachersVideoCommandsOpenReplaceAndCloseTheRealPlayer) {
  MadeSoundFacade facade;
  FacadeRoom room(&facade);
  putPage(room, QSize(600, 300));
  ASSERT_TRUE(shown(room));

  room.notified(LUM_SCS_ID_VIDEOOPEN, 0, QString(R"({"control":1,"videourl":"%1"})").arg(kFirstVideo));
  QPointer<XWebVideoPlayer> first = room.videoPlayer();
  ASSERT_TRUE(first) << "the command reaches the window's player slot";
  EXPECT_EQ(first->videoUrl(), kFirstVideo);
  EXPECT_TRUE(first->isVisible());

  // The command replaces even the same video: the dispatcher lets the open player go first.
  room.notified(LUM_SCS_ID_VIDEOOPEN, 0, QString(R"({"control":1,"videourl":"%1"})").arg(kFirstVideo));
  deleteDeferred();
  EXPECT_FALSE(first);
  ASSERT_NE(room.videoPlayer(), nullptr);
  EXPECT_EQ(room.videoPlayer()->videoUrl(), kFirstVideo);
  EXPECT_EQ(facade.made->calls, (QStringList{"enableAudio 0", "enableAudio 0"}));

  room.notified(LUM_SCS_ID_VIDEOOPEN, 0, R"({"control":2})");
  EXPECT_EQ(room.videoPlayer(), nullptr);
  deleteDeferred();
  EXPECT_TRUE(room.findChildren<XWebVideoPlayer*>().isEmpty());
  EXPECT_EQ(facade.made->calls, (QStringList{"enableAudio 0", "enableAudio 0", "enableAudio 1"}));
}

TEST_F(RoomVideoPlayer, OpenedWhileMinimisedItWaitsForTheRestoreAndTheTeacherComesOverItOnceItsPageIsThere) {
  for (const bool loadedWhileDown : {false, true}) {
    SCOPED_TRACE(loadedWhileDown ? "page loaded while minimised" : "page loads after the restore");
    MadeSoundFacade facade;
    FacadeRoom room(&facade);
    room.initVideoWndMgr();
    QWidget* page = putPage(room, QSize(600, 300), 20);
    room.videoWndMgr()->createTeacherWnd();
    XVideoWnd* teacher = room.videoWndMgr()->teacherWnd();
    ASSERT_NE(teacher, nullptr);
    ASSERT_TRUE(shown(room));
    room.showMinimized();
    ASSERT_TRUE(processEventsUntil([&] { return room.windowState() == Qt::WindowMinimized; }));

    room.showVideoPlayerWnd(kFirstVideo);
    XWebVideoPlayer* player = room.videoPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->isHidden());
    EXPECT_EQ(facade.made->calls, QStringList{"enableAudio 0"}) << "muted even while minimised";
    if (loadedWhileDown) player->onDlgLoadFinish();
    player->move(0, 0);

    room.showNormal();
    ASSERT_TRUE(processEventsUntil([&] { return !(room.windowState() & Qt::WindowMinimized); }));
    EXPECT_TRUE(player->isVisible());
    EXPECT_EQ(player->geometry(), playerPlace(page));
    if (!loadedWhileDown) {
      EXPECT_TRUE(above(player, teacher)) << "the teacher waits for the player's page";
      player->onDlgLoadFinish();
    }
    EXPECT_TRUE(above(teacher, player));
  }
}

TEST_F(RoomVideoPlayer, ATeacherTileUpdateKeepsThePlayingVideoInFrontAndTheTileOverThePage) {
  MadeSoundFacade facade;
  FacadeRoom room(&facade);
  room.initVideoWndMgr();
  putPage(room, QSize(600, 300), 20);
  room.videoWndMgr()->createTeacherWnd();
  XVideoWnd* teacher = room.videoWndMgr()->teacherWnd();
  ASSERT_TRUE(shown(room));
  QWidget* content = room.findChild<QWidget*>("contentWidget");
  ASSERT_NE(content, nullptr);

  room.showVideoPlayerWnd(kFirstVideo);
  XWebVideoPlayer* player = room.videoPlayer();
  ASSERT_NE(player, nullptr);
  player->onDlgLoadFinish();
  teacher->raise();
  emit room.videoWndMgr()->sigUpdateTeacherWndPos(teacher, QPoint(1000, 1000), QSize(2000, 2000));
  EXPECT_TRUE(above(player, teacher));
  EXPECT_TRUE(above(teacher, content)) << "the tile stays over the page, under the player";

  room.onWebVideoClose();
  deleteDeferred();
  EXPECT_TRUE(above(teacher, content)) << "with the video gone the tile is in sight again";
}

}  // namespace
