// The classroom window's room slots on the real pages: the title bar's barrage button and the network's
// return reach the courseware page, and the teacher's video commands open the real player page, reach it
// and are closed by it.
#include "pageroom.h"
#include "recordingroom.h"
#include "roomparts.h"

#include "devservice/coursewarepages.h"
#include "devservice/server.h"
#include "eventloopwait.h"
#include "lumrequestids.h"
#include "ximagefactory.h"
#include "xstudenttitlewidget.h"
#include "xwebvideoplayer.h"

#include <widgetkit/ximagebuttons.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using devservice::CoursewarePages;
using lumtest::processEventsUntil;

using RoomSlotsOnPages = PageRoom;

TEST_F(RoomSlotsOnPages, BarrageButtonNetworkReturnAndTheTeachersVideoReachTheRealPages) {
  SoundFacade facade;
  FacadeRoom room(&facade);
  room.initRoom();
  room.show();
  ASSERT_TRUE(processEventsUntil([&] { return ready("courseware"); }, 60000)) << "the courseware page never ran";
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&room));

  // The title bar's barrage button: the page's barrage handler hears whether the student is on stage.
  auto* barrage = room.findChild<XBorderImage*>("m_pBtnBarrage");
  ASSERT_NE(barrage, nullptr);
  // The button's signal, not a click: on the small test screen the bar's right group is squeezed.
  emit barrage->imageClicked();
  ASSERT_TRUE(processEventsUntil([&] { return !events("nativeCallWeb").empty(); }, 60000));
  const QJsonObject call = events("nativeCallWeb").front();
  EXPECT_EQ(call.value("handler").toString(), "jsRQBarrageState");
  EXPECT_EQ(QJsonDocument::fromJson(call.value("data").toString().toUtf8()).object(),
            QJsonObject({{"isShowTime", false}}));

  // The network is back: the page fetches its state again.
  const size_t pulls = events("jsPullImage").size();
  emit xImageFactory::instance()->sigNetRecover();
  ASSERT_TRUE(processEventsUntil([&] { return events("jsPullImage").size() > pulls; }, 60000));
  EXPECT_EQ(events("jsPullImage").back().value("os").toString(), "win");

  // The teacher opens a video: the player page of the service shows it over the page, the lesson muted.
  room.notified(LUM_SCS_ID_VIDEOOPEN, 0, R"({"control":1,"videourl":"v.mp4"})");
  QPointer<XWebVideoPlayer> player = room.videoPlayer();
  ASSERT_TRUE(player);
  EXPECT_TRUE(player->isVisible());
  ASSERT_TRUE(processEventsUntil([&] { return player && player->isLoaded() && ready("player"); }, 60000))
      << "the player page never ran";
  const std::vector<devservice::Request> loads = server_.requests(devservice::kVideoPlayerPagePath);
  ASSERT_FALSE(loads.empty());
  EXPECT_EQ(loads.front().uri, "/tidal-bayhall/view/common/playVideo?role=0&url=v.mp4&vn=27_2.0.6_34&vc=34");
  ASSERT_NE(facade.made, nullptr);
  EXPECT_EQ(facade.made->calls, QStringList{"enableAudio 0"});

  // Its play command reaches the player page as the teacher sent it.
  const QString command = R"({"type":"play","time":12.5})";
  room.notified(LUM_SCS_ID_VIDEO, 0, command);
  ASSERT_TRUE(processEventsUntil([&] { return !events("jsVideoControl").empty(); }, 60000));
  EXPECT_EQ(events("jsVideoControl").front().value("data").toString(), command);

  // The player page closes itself: the player goes and the lesson's sound comes back.
  pages_->addCall(CoursewarePages::Page::Player, R"({"via":"callMethod","name":"onClose"})");
  ASSERT_TRUE(processEventsUntil([&] { return room.videoPlayer() == nullptr; }, 60000));
  EXPECT_EQ(facade.made->calls, (QStringList{"enableAudio 0", "enableAudio 1"}));
  ASSERT_TRUE(processEventsUntil([&] { return !player; }, 30000));
}

}  // namespace
