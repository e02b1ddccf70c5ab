// The lesson's saved state: the snapshot pulled from the local service and applied to the window, the
// state document it is merged into, and the watch over the long connection.
#include "signallingroom.h"

#include "apianswers.h"

#include "cnotificationcenter.h"
#include "devservice/classroomapi.h"
#include "devservice/longconnection.h"
#include "devservice/server.h"
#include "eventloopwait.h"
#include "geosobserverscheduler.h"
#include "lumlivenetmgr.h"
#include "lumrequestids.h"
#include "messagecapture.h"
#include "xglobaldata.h"
#include "ximagefactory.h"
#include "ximagegenerator.h"
#include "ximageinfo.h"
#include "xtoastloading.h"

#include "platform/netadapters.h"

#include <QApplication>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

using lumtest::MessageCapture;
using lumtest::processEventsUntil;

namespace {

// Passed as the launch document's "lumuss" value; the cases only need it to be present.
const char kCookie[] = "lumuss-cookie-0123456789abcdef";
constexpr int kLiveId = 2002;
constexpr quint64 kOwnUid = 7001;
constexpr qint64 kTeacherUid = 9001;

// Builds the launch document with the running service as "apphost", this test's live, own and
// teacher ids and a fixed SDK block, then loads it into the global data. It has to run after the
// server starts, because the base URL carries the port it was given.
void useLaunchDocument(const std::string& baseUrl) {
  const QString document =
      QString(R"({"apphost":"%1","lumuss":"%2","liveInfo":{"liveId":%3,"courseId":88,"curGroupId":3},)"
              R"("curUserInfo":{"userUid":%4},"teacherInfo":{"teacherUid":%5},)"
              R"("sdk":{"sdkType":1,"duplexMode":1,"token":"t0ken","appId":"0123456789abcdef0123456789abcdef"}})")
          .arg(QString::fromStdString(baseUrl), kCookie)
          .arg(kLiveId)
          .arg(kOwnUid)
          .arg(kTeacherUid);
  XGlobalData::instance()->iniLiveRoomData(document);
  // Clears the connect-mic info left by an earlier case, since the first test checks the global
  // connect-mic state after its loop.
  XGlobalData::instance()->resetConnectMicInfo();
}

// Emits the timer's timeout signal synchronously, so the 2 s and 10 s watch steps run at once
// instead of being waited for. It returns false for a null timer or a failed invoke, which the
// ASSERT_TRUE calls turn into a stopped case.
bool fire(QObject* timer) { return timer && QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection); }

// The snapshot text as the service keeps it: the state object as a text under "content".
std::string reply(const QJsonObject& state) {
  // The state goes in compact and as a string, so {"curMsgId":5} becomes
  // {"content":"{\"curMsgId\":5}"}, JSON inside a text.
  const QString content = QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact));
  return QJsonDocument(QJsonObject{{"content", content}}).toJson(QJsonDocument::Compact).toStdString();
}

class Snapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    // The routes are installed before the server starts, and the launch document is built after
    // it, because it needs the base URL.
    api_ = devservice::installClassroomApi(server_);
    longConnection_ = devservice::installLongConnection(server_);
    server_.start();
    useLaunchDocument(server_.baseUrl());
    LUMLiveNetMgr::instance()->setLiveId(kLiveId);
    // The counter is static across cases; clearing it here makes TearDown wait only for the
    // requests this case made.
    requestsMade().clear();
  }
  void TearDown() override {
    // Waits until every counted request has had its answer, so a late reply cannot land in the
    // next case's room.
    EXPECT_TRUE(answers_.waitForAll(server_, requestsMade())) << "answers of the case's requests still on their way";
    // Removes the network check that the watch test installs, so later cases fall back to the
    // default.
    platform::setNetworkConnectedCheck({});
    LUMLiveNetMgr::disconnectScsServer();
    QApplication::closeAllWindows();
  }

  // Pulls the snapshot the service answers with and waits until the window took it.
  void restore(SignallingRoom& room, const std::string& answer) {
    // The reply has to be in place before the pull, because the pull reads whatever the route
    // holds when the request arrives.
    api_->setReply("/tidal-bayhall/room/getimage", {0, "", answer});
    // Clearing first means the wait below matches only this pull's log line, not one from an
    // earlier restore.
    MessageCapture::clear();
    xImageFactory::instance()->pullImage();
    ASSERT_TRUE(processEventsUntil([] { return MessageCapture::saw("LUM_HTTP_ID_GET_IMAGEINFO m_pImageObject="); }));
  }

  ApiAnswers answers_;
  devservice::Server server_;
  std::shared_ptr<devservice::ClassroomApi> api_;
  std::shared_ptr<devservice::LongConnection> longConnection_;
};

// Each case starts from a fresh room, so its expected actions show the order in which the
// snapshot's keys are applied. In the first case "uid" is the own uid 7001, which leads to
// openConnectMic; in the second it is 7002, which leads to a small tile whose rect gains the uid.
TEST_F(Snapshot, EachKeyOfTheSnapshotIsApplied) {
  MessageCapture capture;
  struct Case {
    const char* what;
    QJsonObject state;
    bool playerOpen;
    QStringList expected;
    int lastMsgId;
  } cases[] = {
      {"teacher tile, mutes, message id, video, own connect-mic",
       QJsonObject{{"teacherInfo", QJsonObject{{"wndRect", QJsonObject{{"x", 10}}}, {"cameraStatus", 1}, {"micStatus", 0}}},
                   {"forbiddentalk", QJsonObject{{"uid", 0}, {"status", 0}}},
                   {"curMsgId", 42},
                   {"videoInfo", QJsonObject{{"control", 1}, {"videourl", "v.mp4"}}},
                   {"studentInfo", QJsonObject{{"connectMicType", "1"}, {"connectMicId", 6}, {"uid", "7001"},
                                               {"userInfo", QJsonObject{{"name", "Me"}, {"groupId", 3}}},
                                               {"smallStreamId", 12}, {"channelKey", "ck"}, {"subChannelKey", "sk"}}}},
       false,
       {"setIsMuteAll true", "muteAllAudio true", R"(UPDATEPOS {"x":10})", "setTeacherAudioMuted true",
        "setTeacherVideoMuted false", "showVideoPlayerWnd v.mp4 false", "openConnectMic"},
       42},
      {"another student's small tile, the video closed",
       QJsonObject{{"teacherInfo", QJsonObject{{"cameraStatus", 0}, {"micStatus", 1}}},
                   {"curMsgId", 7},
                   {"videoInfo", QJsonObject{{"control", 0}}},
                   {"studentInfo", QJsonObject{{"connectMicType", 1}, {"connectMicId", 6}, {"uid", 7002},
                                               {"userInfo", QJsonObject{{"name", "Li"}, {"groupId", "4"}}},
                                               {"wndRect", QJsonObject{{"x", 3}}}}}},
       true,
       {"setIsMuteAll true", "muteAllAudio true", "setTeacherAudioMuted false", "setTeacherVideoMuted true",
        "deleteWebVideoPlayer", R"(createConnectMinWnd 7002 4 {"uid":7002,"x":3})"},
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SignallingRoom room;
    room.initVideoWndMgr();
    // Points the singleton factory at this case's room; otherwise the restore would act on the
    // previous, destroyed room.
    xImageFactory::instance()->Init(&room);
    // An open player is what turns "control":0 into deleteWebVideoPlayer; with no player nothing
    // is deleted.
    if (c.playerOpen) room.setWebVideoPlayer(new NullPlayer(&room));
    restore(room, reply(c.state));
    EXPECT_EQ(room.taken(), c.expected);
    // The snapshot's curMsgId has to reach all three places: the room, the global data and the
    // factory's current record.
    EXPECT_EQ(room.lastMessageId(), c.lastMsgId);
    EXPECT_EQ(XGlobalData::instance()->getCurMsgId(), c.lastMsgId);
    EXPECT_EQ(xImageFactory::instance()->currentRecord()->json.value("curMsgId").toInt(), c.lastMsgId);
  }
  // Only the last case's connect-mic survives. The string "1" and the numeric 1 for
  // connectMicType, and the group id "4", all read as integers.
  const XConnectMicInfo& connectMic = XGlobalData::instance()->getConnectMicInfo();
  EXPECT_EQ(connectMic.connectMicType, 1);
  EXPECT_EQ(connectMic.peer.uid, 7002u);
  EXPECT_EQ(connectMic.peerGroupId, 4);
}

// An empty content applies the mutes already stored in the global data. Unparsable content applies
// every key as zero: the last message id goes from 9 to 0, and the open player is deleted.
TEST_F(Snapshot, EmptyContentReappliesTheStoredMutesAndInvalidJsonAppliesZeros) {
  MessageCapture capture;
  SignallingRoom room;
  room.initVideoWndMgr();
  xImageFactory::instance()->Init(&room);
  XGlobalData::instance()->setTeacherAudioMute(true);
  XGlobalData::instance()->setTeacherVideoMute(false);
  restore(room, R"({"content":""})");
  EXPECT_EQ(room.taken(), (QStringList{"setTeacherAudioMuted true", "setTeacherVideoMuted false"}));

  // The id is set to 9 and a player is opened so that the zeros of the invalid case can be seen.
  room.setLastMessageId(9);
  room.setWebVideoPlayer(new NullPlayer(&room));
  restore(room, R"({"content":"{\"curMsgId\":"})");
  EXPECT_EQ(room.taken(), (QStringList{"setIsMuteAll true", "muteAllAudio true", "setTeacherAudioMuted true",
                                       "setTeacherVideoMuted true", "deleteWebVideoPlayer"}));
  EXPECT_EQ(room.lastMessageId(), 0);
  EXPECT_TRUE(XGlobalData::instance()->getTeacherVideoMute());
  // A failed pull restores nothing.
  api_->setReply("/tidal-bayhall/room/getimage", {3, "later", "{}"});
  MessageCapture::clear();
  xImageFactory::instance()->pullImage();
  ASSERT_TRUE(processEventsUntil([] { return MessageCapture::saw("LUM_HTTP_ID_GET_IMAGEINFO m_pImageObject="); }));
  EXPECT_EQ(room.taken(), QStringList());
}

// The merged document keeps the incoming keys, including the unknown "extra", fills in defaults
// for the rest, and takes curMsgId from the global data (31) over the incoming 2.
TEST_F(Snapshot, TheStateDocumentMergesOverTheDefaults) {
  xImageGenerator generator;
  generator.initDefaults();
  XGlobalData::instance()->setCurMsgId(31);
  const QJsonObject& merged = generator.merge(QJsonObject{{"curPage", 4}, {"curMsgId", 2}, {"extra", "x"}});
  EXPECT_EQ(merged.value("curPage").toInt(), 4);
  EXPECT_EQ(merged.value("curMsgId").toInt(), 31);
  EXPECT_EQ(merged.value("extra").toString(), "x");
  EXPECT_EQ(merged.value("curTool").toInt(), 1);
  EXPECT_EQ(merged.value("curGroupId").toString(), "0");
  EXPECT_EQ(merged.value("interactiveExercise").toObject().value("examId").toInt(), -1);
  EXPECT_EQ(merged.value("teacherWndRect").toObject().size(), 7);
  // Eleven keys in all, the passed-through "extra" among them.
  EXPECT_EQ(merged.size(), 11);

  xImageInfo info;
  info.setJson(QJsonObject{{"serialNumber", 8}});
  EXPECT_EQ(info.serialNumber, 8);
  // A document without "serialNumber" keeps the earlier 8 instead of resetting it.
  info.setJson(QJsonObject{});
  EXPECT_EQ(info.serialNumber, 8);
}

// Ids 1, 2 and 3 are routed as page commands. Id 5 skips 4, so the room asks for playback from the
// last routed id, 3, and pulls the state. The state's curMsgId of 5 moves the sequence on, so 6 is
// routed normally afterwards.
TEST_F(Snapshot, AGapOfAFewMessagesPullsTheStateWhoseMessageIdMovesTheSequenceOn) {
  MessageCapture capture;
  SignallingRoom room;
  xImageFactory::instance()->Init(&room);
  const QString page = R"({"page":1})";
  auto frame = [&](int id) {
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"messageType", 1}, {"messageId", id}, {"ackType", 1}, {"data", page}})
                                 .toJson(QJsonDocument::Compact));
  };
  api_->setReply("/tidal-bayhall/room/getimage", {0, "", reply(QJsonObject{{"curMsgId", 5}})});
  // The teacher's uid is cast to uint because the signal carries the sender as an unsigned id.
  for (int id : {1, 2, 3, 5}) eosPublish("CallBackMediaMessage", {uint(kTeacherUid), 1, frame(id)});
  ASSERT_TRUE(processEventsUntil([&] { return room.lastMessageId() == 5; })) << "the snapshot did not arrive";
  QStringList actions = room.taken();
  EXPECT_EQ(actions.mid(0, 6), (QStringList{"jsCommand " + page, "jsCommand " + page, "jsCommand " + page,
                                            "getMediaPlayback 2002 7001 3", "getimage 2002", "jsPullImage"}));
  // Exactly one playback request, so the gap was asked for once, and its body names the last
  // routed id.
  ASSERT_EQ(server_.requests("/tidal-bayhall/message/getmediaplayback").size(), 1u);
  EXPECT_NE(server_.requests("/tidal-bayhall/message/getmediaplayback").front().body.find("\"curMsgId\":3"),
            std::string::npos);
  eosPublish("CallBackMediaMessage", {uint(kTeacherUid), 1, frame(6)});
  ASSERT_TRUE(processEventsUntil([&] { return room.lastMessageId() == 6; }));
  EXPECT_EQ(room.taken(), QStringList{"jsCommand " + page});
}

// From 6, id 20 is a jump. The two frames together give one pull and one routed command, so a
// repeat that arrives while the pull is pending starts no second pull. After the restore to 8, id
// 20 still jumps, so the same frame pulls again.
TEST_F(Snapshot, TheRestoreEndsTheJumpSoAnIdRoutedBeforeItIsRoutedAgainWhenItStillJumps) {
  MessageCapture capture;
  SignallingRoom room;
  xImageFactory::instance()->Init(&room);
  room.setLastMessageId(6);
  const QString page = R"({"page":1})";
  const QString frame = QString::fromUtf8(
      QJsonDocument(QJsonObject{{"messageType", 1}, {"messageId", 20}, {"ackType", 1}, {"data", page}})
          .toJson(QJsonDocument::Compact));
  // The service's state is older than the jump: after its restore, 20 is still far ahead.
  api_->setReply("/tidal-bayhall/room/getimage", {0, "", reply(QJsonObject{{"curMsgId", 8}})});
  room.onStreamMessage({uint(kTeacherUid), 1, frame});
  room.onStreamMessage({uint(kTeacherUid), 1, frame});
  EXPECT_EQ(room.taken(), (QStringList{"getimage 2002", "jsPullImage", "jsCommand " + page}));
  ASSERT_TRUE(processEventsUntil([&] { return room.lastMessageId() == 8; })) << "the snapshot did not arrive";
  // Drops the actions of the restore itself, so that the check below sees only the third frame's
  // actions.
  room.actions.clear();
  room.onStreamMessage({uint(kTeacherUid), 1, frame});
  EXPECT_EQ(room.taken(), (QStringList{"getimage 2002", "jsPullImage", "jsCommand " + page}));
  ASSERT_TRUE(processEventsUntil([&] { return server_.requests("/tidal-bayhall/room/getimage").size() == 2; }));
}

// The window's overlay slots, recorded.
class WatchedRoom : public SignallingRoom {
  Q_OBJECT

 public:
  // The overlay calls in order, so the test can tell a repeated start from a start followed by a
  // stop.
  QStringList overlay;

 public slots:
  void startRecoverLoading() override {
    overlay << "start";
    // The loading toast is created once and reused, so later findChild calls always find the same
    // widget.
    if (!findChild<XToastLoading*>()) new XToastLoading(this);
    findChild<XToastLoading*>()->show();
  }
  void stopRecoverLoading() override { overlay << "stop"; }
};

// The network check returns false until networkThere is set, so each 2 s check fails.
TEST_F(Snapshot, TheNetworkWatchTellsDownWeakAndRecoveredAndPullsTheStateOnlyAfterTheChecksGaveUp) {
  MessageCapture capture;
  WatchedRoom room;
  // The room is shown so that the toast's isVisible can become true.
  room.show();
  room.initImageFactory();
  xImageFactory* factory = xImageFactory::instance();
  QSignalSpy weak(factory, &xImageFactory::sigNetWeak);
  QSignalSpy down(factory, &xImageFactory::sigNetDown);
  bool networkThere = false;
  platform::setNetworkConnectedCheck([&] { return networkThere; });
  LUMLiveNetMgr::instance()->connectToScsServer(kLiveId, 0);
  ASSERT_TRUE(processEventsUntil([&] { return longConnection_->openConnections() == 1; }));

  // The service drops the connection and stays silent: down once, also when the drop is told twice.
  longConnection_->setAnswering(false);
  longConnection_->dropConnections();
  ASSERT_TRUE(processEventsUntil([&] { return factory->isNetDown(); }));
  // A second report of the same drop must not raise sigNetDown again.
  factory->notified(LUM_SCS_ID_DISCONNECTED, 0, "");
  EXPECT_EQ(down.size(), 1);
  EXPECT_EQ(room.overlay, QStringList{"start"});
  ASSERT_NE(room.findChild<XToastLoading*>(), nullptr);
  ASSERT_TRUE(factory->netTimer()->isActive());
  EXPECT_EQ(factory->netTimer()->interval(), 2000);
  // The first failed check emits nothing; the second emits sigNetWeak, stops the 2 s timer and
  // hands over to the 10 s check timer, whose firing emits sigNetDown a second time.
  ASSERT_TRUE(fire(factory->netTimer()));
  EXPECT_EQ(weak.size(), 0);
  ASSERT_TRUE(fire(factory->netTimer()));
  EXPECT_EQ(weak.size(), 1);
  EXPECT_FALSE(factory->netTimer()->isActive());
  ASSERT_TRUE(factory->checkTimer()->isActive());
  EXPECT_EQ(factory->checkTimer()->interval(), 10000);
  ASSERT_TRUE(fire(factory->checkTimer()));
  EXPECT_EQ(down.size(), 2);

  // The service answers again; back with the timer stopped: the state is pulled and the page asked to
  // pull its own.
  const size_t pulls = server_.requests("/tidal-bayhall/room/getimage").size();
  // Once the service answers again, the reconnect follows the finished checks, so the state is
  // pulled once and the overlay stops.
  longConnection_->setAnswering(true);
  ASSERT_TRUE(processEventsUntil([&] { return room.overlay.size() == 3; })) << "no reconnect";
  EXPECT_EQ(room.overlay, (QStringList{"start", "start", "stop"}));
  EXPECT_FALSE(factory->isNetDown());
  ASSERT_TRUE(processEventsUntil([&] { return server_.requests("/tidal-bayhall/room/getimage").size() == pulls + 1; }));
  EXPECT_FALSE(room.findChild<XToastLoading*>()->isVisible());

  // Back while the checks still run: no pull, the overlay goes all the same.
  factory->notified(LUM_SCS_ID_DISCONNECTED, 0, "");
  EXPECT_TRUE(room.findChild<XToastLoading*>()->isVisible());
  factory->notified(LUM_SCS_ID_CONNECTED, 0, "");
  EXPECT_FALSE(factory->netTimer()->isActive());
  EXPECT_FALSE(room.findChild<XToastLoading*>()->isVisible());
  // A check that finds the network ends the watch: the reconnect pulls nothing either.
  factory->notified(LUM_SCS_ID_DISCONNECTED, 0, "");
  // A check that finds the network clears the down state, so the next connect finds no watch to
  // end and pulls nothing.
  networkThere = true;
  ASSERT_TRUE(fire(factory->netTimer()));
  EXPECT_FALSE(factory->isNetDown());
  factory->notified(LUM_SCS_ID_CONNECTED, 0, "");
  EXPECT_FALSE(room.findChild<XToastLoading*>()->isVisible());
  EXPECT_EQ(room.overlay, (QStringList{"start", "start", "stop", "start", "start"}));
  // Lets a pull that was started, if any, reach the server before the count is checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(server_.requests("/tidal-bayhall/room/getimage").size(), pulls + 1);
}

}  // namespace

#include "snapshot_test.moc"
