// The video tile manager over the RTC SDK stand-ins, devservice's relay and its classroom API: the
// channels a student joins, the attend-room report, connect-mic there and back, a failed connection, the
// teacher leaving, pictures routed by uid onto the tiles, and the manager going while pictures still come.
#include "buseventrecorder.h"
#include "managertesting.h"
#include "seattiles.h"
#include "tiletesting.h"

#include "cagoraobject.h"
#include "devservice/classroomapi.h"
#include "devservice/rtcrelay.h"
#include "devservice/server.h"
#include "xaudioframeobserver.h"
#include "xglobaldata.h"
#include "xvideoframe.h"
#include "xvideoframeobserver.h"
#include "xvideownd.h"
#include "xvideowndmgr.h"

#include "agorartc/mediaengine.h"
#include "agorartc/rtcengine.h"
#include "rtcsim/testpattern.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QWidget>
#include <gtest/gtest.h>

#include <libyuv/convert_argb.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

using lumtest::SeatedStudent;
using lumtest::seatList;

constexpr int kLiveId = 7301;
constexpr int kSmallStreamId = 7302;
constexpr int kGroupId = 5;
constexpr uint kOwnUid = 2601;
constexpr uint kTeacherUid = 9001;
const char kAttendPath[] = "/tidal-bayhall/room/attendroom";
const char kStreamServicePath[] = "/tidal-bayhall/room/streamservice";
const char kConnectMicBackPath[] = "/tidal-bayhall/room/connectmicback";
const char kConnectMicPath[] = "/tidal-bayhall/room/connectmic";

QJsonObject callerKeys(const devservice::Request& request) {
  QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
  for (const char* key : {"timeStamp", "vc", "version", "os", "platformType", "mac"}) body.remove(key);
  return body;
}

QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// A student of the own group with as many beans as the last digit of the uid.
QJsonValue student(uint uid, int pos) { return SeatedStudent(uid, pos).beans(int(uid % 10)); }

// The seat answer as the window applies it: into the store, then to the tiles.
void applySeats(XVideoWndMgr& manager, const QJsonArray& groups) {
  XGlobalData::instance()->initGroupList(groups);
  manager.setPosition(groups);
}

// Whether the calls hold the expected ones in this order (others may come between).
::testing::AssertionResult holdsInOrder(const QStringList& calls, const QStringList& expected) {
  int at = 0;
  for (const QString& call : calls) {
    if (at < expected.size() && call == expected.at(at)) ++at;
  }
  if (at == expected.size()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "missing \"" << expected.at(at).toStdString() << "\" in order; calls:\n"
                                       << calls.join("\n").toStdString();
}

// The window's registration of the manager's observers with the RTC engine's media engine.
bool registerObservers(XVideoWndMgr& manager) {
  agora::rtc::IRtcEngine* engine = CAgoraObject::getEngine();
  void* inter = nullptr;
  if (!engine || engine->queryInterface(agora::rtc::kMediaEngine, &inter) != 0 || !inter) return false;
  auto* media = static_cast<agora::media::IMediaEngine*>(inter);
  const bool ok = media->registerAudioFrameObserver(manager.audioFrameObserver()) == 0 &&
                  media->registerVideoFrameObserver(manager.videoFrameObserver()) == 0;
  media->release();
  return ok;
}

class VideoWndMgr : public ::testing::Test {
 protected:
  void SetUp() override {
    relay_ = devservice::installRtcRelay(server_);
    api_ = devservice::installClassroomApi(server_);
    server_.start();
    ::setenv("LUM_RTC_RELAY", devservice::rtcRelayUrl(server_).c_str(), 1);
    area_.resize(1366, 728);
    loadRoom(true, 1);
  }
  void TearDown() override {
    // The case's facade released the RTC engine, whose event thread has stopped; the events it published
    // before (a join that succeeded as the case ended, say) still wait in the queue. They go now, while
    // no tile manager listens, instead of reaching the next case's manager as if they were its own.
    QCoreApplication::sendPostedEvents();
    relay_->stop();
    server_.stop();
    XGlobalData::instance()->resetConnectMicInfo();
  }

  void loadRoom(bool duplex, int sdkType, int uploadPic = 0) {
    const QJsonObject room{
        {"apphost", QString::fromStdString(server_.baseUrl())},
        {"isUploadPic", uploadPic},
        {"liveInfo", QJsonObject{{"liveId", kLiveId}, {"smallStreamId", kSmallStreamId}, {"curGroupId", kGroupId}}},
        {"sdk", QJsonObject{{"sdkType", sdkType},
                            {"appId", sdkType == 2 ? "3003" : "0123456789abcdef0123456789abcdef"},
                            {"channelKey", "live-key"},
                            {"subChannelKey", "group-key"},
                            {"duplexMode", duplex ? 1 : 0}}},
        {"curUserInfo", QJsonObject{{"userUid", qint64(kOwnUid)}, {"userName", "me"}}},
        {"teacherInfo", QJsonObject{{"teacherName", "Teacher"}, {"teacherUid", qint64(kTeacherUid)}}}};
    XGlobalData* data = XGlobalData::instance();
    data->iniLiveRoomData(QString::fromUtf8(QJsonDocument(room).toJson()));
    data->resetConnectMicInfo();
    data->setTeacherAudioMute(false);
  }

  size_t requests(const char* path) const { return server_.requests(path).size(); }
  bool waitForRequests(const char* path, size_t count) {
    return lumtest::processEventsUntil([&] { return requests(path) >= count; });
  }
  size_t acceptedJoins() const {
    size_t n = 0;
    for (const devservice::RtcJoin& join : relay_->joins()) n += join.accepted ? 1 : 0;
    return n;
  }
  bool waitForCalls(ForwardingRecorder* recorder, const QString& call, int count = 1) {
    return lumtest::processEventsUntil([&] { return recorder->calls.count(call) >= count; });
  }

  devservice::Server server_;
  std::shared_ptr<devservice::RtcRelay> relay_;
  std::shared_ptr<devservice::ClassroomApi> api_;
  QWidget area_;
};

// --- Joining.

TEST_F(VideoWndMgr, WithoutDuplexModeTheLiveChannelIsJoinedOnceWithoutToken) {
  loadRoom(false, 1);
  ManagerFacade facade(1);
  XVideoWndMgr manager(&area_);
  manager.setMediaFacade(&facade);
  ASSERT_TRUE(registerObservers(manager));
  QSignalSpy joined(&manager, &XVideoWndMgr::joinSuccessSingle);
  manager.createTeacherWnd();
  manager.initJoinLive();
  ASSERT_TRUE(waitForRequests(kAttendPath, 1));
  ASSERT_EQ(joined.size(), 1);
  EXPECT_EQ(facade.recorder->channelCalls().join(" | ").toStdString(),
            "enableDualStreamMode 1 | setVideoProfile 10 | joinChannel 7301 2601  | configureAfterJoin 1");
  const std::vector<devservice::RtcJoin> joins = relay_->joins();
  ASSERT_EQ(joins.size(), 1u);
  EXPECT_EQ(joins[0].channel, "7301");
  EXPECT_EQ(joins[0].token, "");
  EXPECT_FALSE(joins[0].sub);
  EXPECT_TRUE(joins[0].accepted);
  EXPECT_EQ(compact(callerKeys(server_.requests(kAttendPath).at(0))), R"({"groupId":5,"liveId":7301,"role":2})");
  EXPECT_EQ(requests(kStreamServicePath), 0u);
  EXPECT_EQ(manager.ownUid(), kOwnUid);
}

TEST_F(VideoWndMgr, DuplexModeJoinsTheGroupChannelThenTheLiveChannelAsSubChannelWithTheMicrophoneMuted) {
  ManagerFacade facade(1);
  XVideoWndMgr manager(&area_);
  manager.setMediaFacade(&facade);
  ASSERT_TRUE(registerObservers(manager));
  QSignalSpy joined(&manager, &XVideoWndMgr::joinSuccessSingle);
  manager.createTeacherWnd();
  manager.initJoinLive();
  ASSERT_TRUE(waitForCalls(facade.recorder, "configureAfterJoin 1", 2)) << facade.recorder->calls.join("\n").toStdString();
  EXPECT_EQ(facade.recorder->channelCalls().join(" | ").toStdString(),
            "enableDualStreamMode 1 | setVideoProfile 10 | joinChannel 7302 2601 group-key | configureAfterJoin 1 | "
            "muteLocalAudioStream 1 | joinSubChannel 7301 2601 live-key | configureAfterJoin 1");
  const std::vector<devservice::RtcJoin> joins = relay_->joins();
  ASSERT_EQ(joins.size(), 2u);
  EXPECT_EQ(joins[0].channel, "7302");
  EXPECT_EQ(joins[0].token, "group-key");
  EXPECT_FALSE(joins[0].sub);
  EXPECT_EQ(joins[1].channel, "7301");
  EXPECT_EQ(joins[1].token, "live-key");
  EXPECT_TRUE(joins[1].sub);
  ASSERT_TRUE(waitForRequests(kAttendPath, 1));
  QCoreApplication::processEvents();
  EXPECT_EQ(requests(kAttendPath), 1u) << "the second join success reports nothing";
  EXPECT_EQ(joined.size(), 1);
}

TEST_F(VideoWndMgr, ZegoDuplexModeReportsTheStreamTwiceAndTheWindowsJoinEventAttendsOnce) {
  loadRoom(true, 2);
  ManagerFacade facade(2, "3003", "0x01,0xab,0xff");
  XVideoWndMgr manager(&area_);
  manager.setMediaFacade(&facade);
  manager.enableZegoExternalRender();
  QSignalSpy joined(&manager, &XVideoWndMgr::joinSuccessSingle);
  manager.initJoinLive();
  ASSERT_TRUE(waitForRequests(kStreamServicePath, 2));
  const std::vector<devservice::Request> reports = server_.requests(kStreamServicePath);
  // Both reports leave at once on the request pool, so they may reach the service in either order.
  QStringList reported{compact(callerKeys(reports[0])), compact(callerKeys(reports[1]))};
  reported.sort();
  EXPECT_EQ(reported.join(" | ").toStdString(),
            R"({"action":1,"groupId":5,"liveId":7301,"lumUid":2601,"role":2,"type":1} | )"
            R"({"action":1,"groupId":5,"liveId":7301,"lumUid":2601,"role":2,"type":2})");
  EXPECT_EQ(facade.recorder->channelCalls().mid(0, 3).join(" | ").toStdString(),
            "enableDualStreamMode 1 | setVideoProfile 10 | joinChannel 7302 2601 group-key");
  // The window publishes the join itself for a ZEGO room.
  eosPublish("JoinChannelSuccess", {kGroupId, 1, "nihao"});
  eosPublish("JoinChannelSuccess", {kGroupId, 1, "nihao"});
  ASSERT_TRUE(waitForRequests(kAttendPath, 1));
  QCoreApplication::processEvents();
  EXPECT_EQ(requests(kAttendPath), 1u);
  EXPECT_EQ(joined.size(), 1);
}

// --- Connect-mic.

class ConnectMic : public VideoWndMgr {
 protected:
  void SetUp() override {
    VideoWndMgr::SetUp();
    facade_ = std::make_unique<ManagerFacade>(1);
    manager_ = std::make_unique<XVideoWndMgr>(&area_);
    manager_->setMediaFacade(facade_.get());
    ASSERT_TRUE(registerObservers(*manager_));
    manager_->createTeacherWnd();
    manager_->setSeatRects({QRect(10, 500, 192, 108), QRect(210, 500, 192, 108), QRect(410, 500, 192, 108)});
    applySeats(*manager_, seatList(kGroupId, {student(kOwnUid, 1), student(2603, 2)}));
    manager_->initJoinLive();
    ASSERT_TRUE(waitForCalls(recorder(), "configureAfterJoin 1", 2));
    ASSERT_TRUE(relay_->waitForJoins(2, std::chrono::seconds(20)));
    recorder()->calls.clear();
  }
  void TearDown() override {
    manager_.reset();
    facade_.reset();
    VideoWndMgr::TearDown();
  }
  ForwardingRecorder* recorder() const { return facade_->recorder; }

  // The invitation the dispatcher stores for the own student.
  void invite(int state, const QString& channelKey = "mic-key") {
    XGlobalData* data = XGlobalData::instance();
    data->setConnectMicState(state, 11);
    XUserInfo peer = data->findGroupStudent(kGroupId, kOwnUid);
    peer.uid = kOwnUid;
    peer.pos = 1;
    peer.cameraStatus = 0;
    peer.micStatus = 0;
    data->setConnectMicUser(peer, kGroupId);
    data->setConnectMicChannel(channelKey, "mic-channel", "mic-sub-key");
  }

  std::unique_ptr<ManagerFacade> facade_;
  std::unique_ptr<XVideoWndMgr> manager_;
};

TEST_F(ConnectMic, TheOwnStudentGoesOntoTheLiveChannelAndBackToItsSeat) {
  invite(1);
  manager_->openConnectMic();
  EXPECT_TRUE(manager_->isConnectMicPending());
  ASSERT_TRUE(waitForRequests(kConnectMicBackPath, 1)) << recorder()->calls.join("\n").toStdString();
  EXPECT_EQ(recorder()->channelCalls().mid(0, 5).join(" | ").toStdString(),
            "leaveChannel | leaveSubChannel | setVideoProfile 36 | joinChannel 7301 2601 mic-key | "
            "joinSubChannel mic-channel 2601 mic-sub-key");
  EXPECT_EQ(compact(callerKeys(server_.requests(kConnectMicBackPath).at(0))), R"({"liveId":7301,"status":1,"type":1})");
  EXPECT_FALSE(manager_->isConnectMicPending());
  // Both connections reach the relay, in either order.
  ASSERT_TRUE(relay_->waitForJoins(4, std::chrono::seconds(20)));
  const std::vector<devservice::RtcJoin> joins = relay_->joins();
  ASSERT_EQ(joins.size(), 4u);
  const devservice::RtcJoin& live = joins[2].channel == "7301" ? joins[2] : joins[3];
  const devservice::RtcJoin& mic = joins[2].channel == "7301" ? joins[3] : joins[2];
  EXPECT_EQ(live.channel, "7301");
  EXPECT_EQ(live.token, "mic-key");
  EXPECT_EQ(live.uid, kOwnUid);
  EXPECT_FALSE(live.sub);
  EXPECT_EQ(mic.channel, "mic-channel");
  EXPECT_EQ(mic.token, "mic-sub-key");
  EXPECT_EQ(mic.uid, kOwnUid);
  EXPECT_TRUE(mic.sub);

  // Ending it: the stage moved the tile; the normal channels come back and the tile returns to its seat.
  XVideoWnd* own = manager_->getCurVideoWnd(kOwnUid);
  ASSERT_NE(own, nullptr);
  own->move(700, 100);
  recorder()->calls.clear();
  XGlobalData::instance()->setConnectMicState(2, -1);
  manager_->closeConnectMic();
  ASSERT_TRUE(waitForCalls(recorder(), "joinSubChannel 7301 2601 mic-key")) << recorder()->calls.join("\n").toStdString();
  EXPECT_TRUE(holdsInOrder(recorder()->channelCalls(),
                          {"leaveSubChannel", "leaveChannel", "enableDualStreamMode 1", "setVideoProfile 10",
                           "joinChannel 7302 2601 mic-sub-key", "configureAfterJoin 1", "muteLocalAudioStream 1",
                           "joinSubChannel 7301 2601 mic-key"}));
  EXPECT_EQ(recorder()->calls.filter("joinChannel").size(), 1);
  EXPECT_EQ(own->pos(), QPoint(210, 500));
  EXPECT_EQ(own->seatPos(), QPoint(210, 500));
  EXPECT_TRUE(own->isVideoMuted());
  EXPECT_TRUE(own->isAudioMuted());
  EXPECT_EQ(XGlobalData::instance()->getConnectMicInfo().connectMicType, 0) << "the record is reset";
  EXPECT_EQ(requests(kConnectMicBackPath), 1u);
  EXPECT_EQ(requests(kAttendPath), 1u);
}

TEST_F(ConnectMic, AFailedLiveChannelInStateOneReportsAndRejoinsTheNormalChannel) {
  relay_->refuseToken("refused-mic-key");
  BusEvents events{"roomToast"};
  QSignalSpy toast(manager_.get(), &XVideoWndMgr::hideConnectToast);
  QSignalSpy reload(manager_.get(), &XVideoWndMgr::reloadClassroom);
  invite(1, "refused-mic-key");
  manager_->openConnectMic();
  ASSERT_TRUE(waitForRequests(kConnectMicBackPath, 1));
  EXPECT_EQ(compact(callerKeys(server_.requests(kConnectMicBackPath).at(0))), R"({"liveId":7301,"status":2,"type":1})");
  ASSERT_TRUE(events.waitFor("roomToast"));
  EXPECT_EQ(events.first("roomToast"), (QVariantList{QStringList{QString::fromUtf8("网络不给力，连麦失败啦")}}));
  ASSERT_EQ(toast.size(), 1);
  EXPECT_EQ(toast[0][0].toBool(), false);
  EXPECT_EQ(reload.size(), 0);
  EXPECT_EQ(XGlobalData::instance()->getConnectMicInfo().connectMicType, 0);
  ASSERT_TRUE(waitForCalls(recorder(), QString("joinChannel 7302 2601 mic-sub-key")))
      << recorder()->calls.join("\n").toStdString();
}

TEST_F(ConnectMic, AFailedConnectionWhileEndingReloadsTheClassroomAndOtherStatesOnlyLog) {
  QSignalSpy reload(manager_.get(), &XVideoWndMgr::reloadClassroom);
  for (int state : {1, 2, 3, 4}) eosPublish("ConnectionStateChanged", {state, 8});
  invite(2);
  eosPublish("ConnectionStateChanged", {4, 8});
  EXPECT_EQ(reload.size(), 0);
  eosPublish("ConnectionStateChanged", {5, 8});
  EXPECT_EQ(reload.size(), 1);
  EXPECT_EQ(requests(kConnectMicBackPath), 0u);
  EXPECT_TRUE(recorder()->channelCalls().isEmpty());
}

TEST_F(ConnectMic, TheTeacherLeavingDuringTheOwnConnectMicAsksTheServiceAndLeavesTheChannelsAlone) {
  invite(1);
  manager_->onUserOffline(kTeacherUid);
  ASSERT_TRUE(waitForRequests(kConnectMicPath, 1));
  EXPECT_EQ(compact(callerKeys(server_.requests(kConnectMicPath).at(0))), R"({"liveId":7301,"type":2,"uid":2601})");
  EXPECT_TRUE(recorder()->channelCalls().isEmpty());
  // Another student leaving is shown offline, nothing more.
  manager_->onUserOffline(2603);
  EXPECT_FALSE(manager_->getCurVideoWnd(2603)->isOnline());
  EXPECT_EQ(requests(kConnectMicPath), 1u);
}

TEST_F(ConnectMic, AnotherStudentsSmallTileGoesOnStageAndBackThroughTheCloseDoorMovie) {
  QSignalSpy stage(manager_.get(), &XVideoWndMgr::sigStagePos);
  QSignalSpy down(manager_.get(), &XVideoWndMgr::sigDownStage);
  BusEvents events{"onDownStagePos", "stageOffOK"};
  XUserInfo peer;
  peer.uid = 2603;
  peer.pos = 2;
  peer.cameraStatus = 0;
  peer.micStatus = 1;
  peer.onlineStatus = 1;
  XGlobalData::instance()->setConnectMicState(1, 12);
  XGlobalData::instance()->setConnectMicUser(peer, kGroupId + 1);
  manager_->createConnectMinWnd(peer, kGroupId + 1, QJsonObject{{"x", 2500}, {"y", 5000}, {"width", 3333}, {"height", 1250}});
  ASSERT_EQ(stage.size(), 1);
  XVideoWnd* tile = manager_->getCurVideoWnd(2603);
  EXPECT_EQ(stage[0][0].value<XVideoWnd*>(), tile);
  EXPECT_FLOAT_EQ(stage[0][1].toFloat(), 0.25f);
  EXPECT_FLOAT_EQ(stage[0][2].toFloat(), 0.5f);
  EXPECT_FLOAT_EQ(stage[0][3].toFloat(), 0.3333f);
  EXPECT_FLOAT_EQ(stage[0][4].toFloat(), 0.125f);
  EXPECT_TRUE(tile->isVideoMuted());
  EXPECT_FALSE(tile->isAudioMuted());
  EXPECT_FALSE(tile->isShelter());
  EXPECT_FALSE(manager_->isConnectMicPending());

  manager_->clearStuVideos(2603, kGroupId);
  ASSERT_EQ(events.count("onDownStagePos"), 1);
  EXPECT_EQ(events.first("onDownStagePos").value(0).toULongLong(), 2603u);
  EXPECT_TRUE(tile->isAudioMuted());
  auto* door = tile->findChild<xSequenceFrame*>("doorMovie");
  ASSERT_NE(door, nullptr);
  ASSERT_TRUE(tiletesting::runToEnd(door));
  ASSERT_EQ(down.size(), 1);
  EXPECT_EQ(down[0][0].value<XVideoWnd*>(), tile);
  EXPECT_EQ(events.count("stageOffOK"), 1);
  EXPECT_EQ(tile->pos(), QPoint(410, 500));

  // A student of another group is taken away.
  manager_->clearStuVideos(2603, kGroupId + 1);
  EXPECT_EQ(manager_->getCurVideoWnd(2603), nullptr);
  EXPECT_EQ(manager_->studentUids(), (QList<type_uid>{kOwnUid}));
}

// --- Pictures.

// The average colour of the middle rows of an image across its whole width. The test pattern's bars move;
// the whole width of a picture (as a 16:9 tile shows it, at either stream's size) holds whole periods of
// them, so the average is the same at every phase. The middle rows stay clear of the marks at the top and
// of the tile's own bars.
QColor bandColour(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
  qint64 r = 0, g = 0, b = 0, n = 0;
  for (int y = rgb.height() / 4; y < rgb.height() * 3 / 4; ++y)
    for (int x = 0; x < rgb.width(); ++x) {
      const QRgb p = rgb.pixel(x, y);
      r += qRed(p);
      g += qGreen(p);
      b += qBlue(p);
      ++n;
    }
  return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

// The colour a uid's test pattern shows.
QColor patternColour(uint uid) {
  const int w = 320, h = 180;
  std::vector<uint8_t> packed = rtcsim::testPattern(w, h, rtcsim::PatternMark{uid, 0, 0});
  QImage image(w, h, QImage::Format_ARGB32);
  const uint8_t* y = packed.data();
  const uint8_t* u = y + w * h;
  const uint8_t* v = u + (w / 2) * (h / 2);
  libyuv::I420ToARGB(y, w, u, w / 2, v, w / 2, image.bits(), image.bytesPerLine(), w, h);
  return bandColour(image);
}

int distance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Which of the uids' patterns a tile shows.
uint shownUid(XVideoWnd* tile, const std::vector<uint>& uids) {
  const QColor shown = bandColour(tile->grab().toImage());
  uint best = 0;
  int bestDistance = 1 << 30;
  for (uint uid : uids) {
    const int d = distance(shown, patternColour(uid));
    if (d < bestDistance) {
      bestDistance = d;
      best = uid;
    }
  }
  return best;
}

class RoutingFixture : public VideoWndMgr {};

TEST_F(RoutingFixture, EachParticipantsPictureShowsOnItsOwnTile) {
  // A participant's pictures have a hue of the uid's own. These uids' hues and the teacher's lie 72 degrees
  // apart, so a tile's colour names one of them with room to spare. (Neighbouring uids may lie 15 degrees
  // apart, as 2603 and 2604 do: a tile's colour then lay at times only twice as far from its neighbour's
  // as from its own.)
  const std::vector<uint> students = {2609, 2617, 2625};
  const uint stranger = 2633;  // in the group channel without a seat
  ManagerFacade facade(1);
  facade.enableVideo(true);
  auto manager = std::make_unique<XVideoWndMgr>(&area_);
  manager->setMediaFacade(&facade);
  ASSERT_TRUE(registerObservers(*manager));
  QSignalSpy teacherPos(manager.get(), &XVideoWndMgr::sigUpdateTeacherWndPos);
  BusEvents events{"UserJoined"};
  for (uint uid : students) {
    devservice::RtcParticipant p;
    p.channel = std::to_string(kSmallStreamId);
    p.uid = uid;
    ASSERT_TRUE(relay_->addParticipant(p));
  }
  devservice::RtcParticipant other;
  other.channel = std::to_string(kSmallStreamId);
  other.uid = stranger;
  ASSERT_TRUE(relay_->addParticipant(other));
  devservice::RtcParticipant teacher;
  teacher.channel = std::to_string(kLiveId);
  teacher.uid = kTeacherUid;
  teacher.width = 640;
  teacher.height = 360;
  ASSERT_TRUE(relay_->addParticipant(teacher));

  manager->setSeatRects({QRect(0, 600, 192, 108), QRect(200, 600, 192, 108), QRect(400, 600, 192, 108),
                         QRect(600, 600, 192, 108), QRect(800, 600, 192, 108), QRect(1000, 600, 192, 108)});
  area_.show();
  manager->initJoinLive();
  ASSERT_TRUE(lumtest::processEventsUntil([&] { return manager->ownUid() == kOwnUid; }));
  applySeats(*manager, seatList(kGroupId, {student(kOwnUid, 0), student(students[0], 1), student(students[1], 2),
                                           student(students[2], 3)}));
  // The window hands each RTC join to the manager; the teacher's makes the teacher tile.
  ASSERT_TRUE(lumtest::processEventsUntil([&] {
    for (const QVariantList& e : events.events("UserJoined")) {
      if (e.value(0).toUInt() == kTeacherUid) return true;
    }
    return false;
  }));
  for (const QVariantList& e : events.events("UserJoined")) manager->userJoin(type_uid(e.value(0).toUInt()));
  ASSERT_NE(manager->teacherWnd(), nullptr);
  ASSERT_EQ(teacherPos.size(), 1);
  EXPECT_EQ(teacherPos[0][0].value<XVideoWnd*>(), manager->teacherWnd());
  EXPECT_EQ(teacherPos[0][1].toPoint(), QPoint(0, 0));
  EXPECT_EQ(teacherPos[0][2].toSize(), QSize(0, 0));
  EXPECT_TRUE(facade.recorder->calls.contains("muteAllRemoteVideoStreams 0"));
  manager->teacherWnd()->resize(296, 222);

  std::vector<uint> everyone = students;
  everyone.push_back(kTeacherUid);
  everyone.push_back(stranger);
  ASSERT_TRUE(lumtest::processEventsUntil([&] {
    for (uint uid : students) {
      XVideoWnd* tile = manager->getCurVideoWnd(uid);
      if (!tile || tile->lastFrameSize().isEmpty()) return false;
    }
    return !manager->teacherWnd()->lastFrameSize().isEmpty() &&
           !manager->getCurVideoWnd(kOwnUid)->lastFrameSize().isEmpty();
  })) << "every tile got pictures";
  for (uint uid : students) EXPECT_EQ(shownUid(manager->getCurVideoWnd(uid), everyone), uid) << uid;
  EXPECT_EQ(shownUid(manager->teacherWnd(), everyone), kTeacherUid);
  EXPECT_EQ(manager->getCurVideoWnd(kOwnUid)->lastFrameSize().isEmpty(), false) << "the own camera";
  EXPECT_EQ(manager->getCurVideoWnd(stranger), nullptr);

  // Going while pictures still come: the observers are taken back from the engine first, pictures in
  // the queue are freed with it.
  manager.reset();
  lumtest::settle(200);
  for (uint uid : students) relay_->removeParticipant("agora", std::to_string(kSmallStreamId), uid);
  EXPECT_TRUE(lumtest::processEventsUntil([] { return XVideoFrame::livePictures() == 0; }));
}

}  // namespace
