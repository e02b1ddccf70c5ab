// The classroom window's signalling: the teacher's signals pushed through the long connection of the
// local service, the HTTP results of the classroom API, and the in-band messages on the event bus.
#include "signallingroom.h"
#include "trackingend.h"

#include "apianswers.h"

#include "cnotificationcenter.h"
#include "devservice/classroomapi.h"
#include "devservice/longconnection.h"
#include "devservice/server.h"
#include "eventloopwait.h"
#include "geosobserverscheduler.h"
#include "loadingdlg.h"
#include "lumlivenetmgr.h"
#include "lumrequestids.h"
#include "messagecapture.h"
#include "streamcommands.h"
#include "xglobaldata.h"
#include "xtoastloading.h"
#include "ximagefactory.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <limits>

using lumtest::MessageCapture;
using lumtest::processEventsUntil;

namespace {

// The tracking logger the classroom window starts ends with the cases, while the home is there.
[[maybe_unused]] const bool kTrackingEnds = lumtest::endTrackingWithTheCases();

// Placed in the launch document as its "lumuss" field by useLaunchDocument; nothing in these cases
// reads it back.
const char kCookie[] = "lumuss-cookie-0123456789abcdef";
// The room's live id, as it appears in expected actions, for example "getimage 2002",
// "transferData 2002 …" and the class-over text with "liveId":2002.
constexpr int kLiveId = 2002;
// The student's own uid, written as curUserInfo.userUid; actions that name the student carry it,
// as in "getMediaPlayback 2002 7001 5", and an in-band message from this uid is logged "Self
// message!" and dropped.
constexpr quint64 kOwnUid = 7001;
// Signed 64-bit so a case can pass 2^32 + 9001 as the teacher; with the plain value, a bean notice
// with "fromUid":9001 counts as the teacher's and the probe answer is sent to 9001.
constexpr qint64 kTeacherUid = 9001;

// Writes the launch document into the global room data, with the local server's base URL as
// apphost. The chained arg calls fill the markers in order: the two-string call fills %1 and %2,
// then the live id, own uid and teacher uid fill %3, %4 and %5. The push cases treat a refresh
// timestamp of 1050 (beginTime 1000 plus diffTime 50) as the lesson's start and 1049 as stale, and
// curGroupId 3 is the group used in the select-result and connect-mic cases.
void useLaunchDocument(const std::string& baseUrl, qint64 teacherUid = kTeacherUid) {
  const QString document =
      QString(R"({"apphost":"%1","lumuss":"%2","liveInfo":{"liveId":%3,"courseId":88,"beginTime":1000,)"
              R"("diffTime":50,"curGroupId":3},"curUserInfo":{"userUid":%4},"teacherInfo":{"teacherUid":%5},)"
              R"("sdk":{"sdkType":1,"duplexMode":1,"token":"t0ken","appId":"0123456789abcdef0123456789abcdef"}})")
          .arg(QString::fromStdString(baseUrl), kCookie)
          .arg(kLiveId)
          .arg(kOwnUid)
          .arg(teacherUid);
  // resetConnectMicInfo follows because the connect-mic cases read the global connect-mic info
  // back, so each case starts without one left by an earlier case.
  XGlobalData::instance()->iniLiveRoomData(document);
  XGlobalData::instance()->resetConnectMicInfo();
}

// Emits the timer's timeout signal at once in this thread, so a retry runs without waiting out its
// interval; a null timer, or an invocation that fails, gives false, which the callers assert
// against.
bool fire(QObject* timer) { return timer && QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection); }

// Each case gets a new local server with the classroom API and the long connection installed on
// it, and the global room data pointed at that server.
class Signalling : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handlers are kept so cases can set replies and count open connections; installing them
    // comes before start.
    api_ = devservice::installClassroomApi(server_);
    longConnection_ = devservice::installLongConnection(server_);
    server_.start();
    // Follows start, since the launch document takes the server's base URL as its apphost.
    useLaunchDocument(server_.baseUrl());
    LUMLiveNetMgr::instance()->setLiveId(kLiveId);
    // The count of requests whose answers TearDown waits for; it is cleared so only this case's
    // requests count, and a case adds to it for requests it starts by itself.
    requestsMade().clear();
  }
  void TearDown() override {
    // Waiting for every counted answer before the disconnect keeps a late answer from reaching the
    // next case's room; a failure here is reported but does not stop the teardown.
    EXPECT_TRUE(answers_.waitForAll(server_, requestsMade())) << "answers of the case's requests still on their way";
    LUMLiveNetMgr::disconnectScsServer();
    QApplication::closeAllWindows();
  }

  // Waits for the answers of counted requests, in TearDown and in the case that closes the room
  // first.
  ApiAnswers answers_;
  devservice::Server server_;
  std::shared_ptr<devservice::ClassroomApi> api_;
  std::shared_ptr<devservice::LongConnection> longConnection_;
};

// One pushed signal: a trace label, the signal number, its JSON data, and the room's actions
// expected in order. Any "showToast" entries must also appear as toast widgets over the room.
struct PushCase {
  const char* what;
  int sigNo;
  const char* data;
  QStringList expected;
};

TEST_F(Signalling, PushedSignalsReachThePageTheTilesAndTheRoom) {
  SignallingRoom room;
  room.initVideoWndMgr();
  // Live id and 0; the pushes below go out only once the server counts one open connection.
  LUMLiveNetMgr::instance()->connectToScsServer(kLiveId, 0);
  ASSERT_TRUE(processEventsUntil([&] { return longConnection_->openConnections() == 1; }))
      << "the long connection did not open";
  // Keeps the logged lines for the whole loop, which the check after it searches for the discard
  // line.
  MessageCapture capture;
  // Built as a QString so the video case's expected text can be put together with the "+"
  // operator.
  const QString teacherVideo = "http://127.0.0.1/v/1.mp4";
  // All cases share one room, so order matters: "-1 again" expects nothing because the case before
  // it closed the player, "a URL replaces" relies on u1 being open, and "connect-mic ends" removes
  // the invitation's toast. The cases show the reading rules: pageTurn 1 and 2 map to previous and
  // next page, with the string "5" read as 5; mute with no uid or uid 0 acts on all, an array acts
  // on each uid, including one given as a string, and a single non-zero uid does nothing.
  const PushCase cases[] = {
      {"page turn 1", LUM_SCS_ID_PAGETURN, R"({"pageTurn":1,"data":4})", {"jsH5PrevPageRQ 4"}},
      {"page turn 2", LUM_SCS_ID_PAGETURN, R"({"pageTurn":2,"data":"5"})", {"jsH5NextPageRQ 5"}},
      {"page turn 3", LUM_SCS_ID_PAGETURN, R"({"pageTurn":3,"data":6})", {}},
      {"refresh at the lesson's start", LUM_SCS_ID_REFRESHIMAGE, R"({"timestamp":1050})",
       {"getimage 2002", "jsPullImage"}},
      {"refresh one less: stale", LUM_SCS_ID_REFRESHIMAGE, R"({"timestamp":1049})", {}},
      {"mute without uid", LUM_SCS_ID_MUTEAUDIO, R"({"status":0})", {"setIsMuteAll true", "muteAllAudio true"}},
      {"unmute uid 0", LUM_SCS_ID_MUTEAUDIO, R"({"uid":0,"status":1})", {"setIsMuteAll false", "muteAllAudio false"}},
      {"mute an array", LUM_SCS_ID_MUTEAUDIO, R"({"uid":[7001,"7002"],"status":2})",
       {"muteAudio 7001 true", "muteAudio 7002 true"}},
      {"mute a single uid: nothing", LUM_SCS_ID_MUTEAUDIO, R"({"uid":7005,"status":0})", {}},
      {"video opens", LUM_SCS_ID_VIDEOOPEN, R"({"control":1,"videourl":"http://127.0.0.1/v/1.mp4"})",
       {"showVideoPlayerWnd " + teacherVideo + " false"}},
      {"video -1 only closes", LUM_SCS_ID_VIDEOOPEN, R"({"control":1,"videourl":"-1"})", {"deleteWebVideoPlayer"}},
      {"-1 again: nothing open", LUM_SCS_ID_VIDEOOPEN, R"({"control":1,"videourl":"-1"})", {}},
      {"a URL opens", LUM_SCS_ID_VIDEOOPEN, R"({"control":1,"videourl":"u1"})", {"showVideoPlayerWnd u1 false"}},
      {"a URL replaces", LUM_SCS_ID_VIDEOOPEN, R"({"control":1,"videourl":"u2"})",
       {"deleteWebVideoPlayer", "showVideoPlayerWnd u2 false"}},
      {"video control 2 closes", LUM_SCS_ID_VIDEOOPEN, R"({"control":2})", {"onWebVideoClose"}},
      {"bean notice type 1 from the teacher", LUM_SCS_ID_BEAN_NOTICE,
       R"({"timestamp":2000,"type":1,"fromUid":9001,"beanList":[{"studentList":[{"uid":7001,"add":1,"total":5},)"
       R"({"uid":7002,"add":3,"total":9},{"uid":7003,"add":0,"total":1}]}]})",
       {"playAllBeanGif", "addOneBeanCount 7001 1 5", "addAllBeanCount 7002 3 9"}},
      {"bean notice type 1 from another: mode 0", LUM_SCS_ID_BEAN_NOTICE,
       R"({"timestamp":2000,"type":1,"fromUid":7002,"beanList":[{"studentList":[{"uid":7001,"add":1,"total":5}]}]})",
       {}},
      {"bean notice type 2 from the teacher", LUM_SCS_ID_BEAN_NOTICE,
       R"({"timestamp":2000,"type":2,"fromUid":"9001","beanList":[{"studentList":[{"uid":7002,"add":2,"total":8}]},)"
       R"({"studentList":[{"uid":7001,"add":2,"total":10}]}]})",
       {"addOneBeanCount 7002 2 8", "playOneBeanGif", "addOneBeanCount 7001 2 10"}},
      {"bean notice type 2 from another, question kinds", LUM_SCS_ID_BEAN_NOTICE,
       R"({"timestamp":2000,"type":2,"fromUid":7002,"qType":103,"beanList":[{"studentList":[)"
       R"({"uid":7001,"add":1,"total":4},{"uid":7004,"add":1,"total":2,"answerType":2}]}]})",
       {"addOneBeanCount 7001 1 4", "playBarrageGif 7004 2 1"}},
      {"bean notice qType 101 to the page", LUM_SCS_ID_BEAN_NOTICE,
       R"({"timestamp":2000,"type":2,"fromUid":7002,"qType":101,"beanList":[{"studentList":[{"uid":7004,"add":2}]}]})",
       {"jsAddStudentBean 7004 2"}},
      {"bean notice qType 104", LUM_SCS_ID_BEAN_NOTICE,
       R"({"timestamp":2000,"type":2,"fromUid":7002,"qType":104,"beanList":[{"studentList":[)"
       R"({"uid":7001,"add":1},{"uid":7004,"add":1,"total":3}]}]})",
       {"jsAddStudentBean 7001 1", "addOneBeanCount 7004 1 3"}},
      {"stale bean notice", LUM_SCS_ID_BEAN_NOTICE, R"({"timestamp":10,"type":1,"fromUid":9001})", {}},
      {"all-send type 2: no animation", LUM_SCS_ID_ALLSEND_BEAN, R"({"timestamp":2000,"type":2,"beanNum":3})",
       {"addBeanByAllWnds 3"}},
      {"all-send one bean", LUM_SCS_ID_ALLSEND_BEAN, R"({"timestamp":2000,"type":1,"beanNum":1})",
       {"playAllBeanGif", "addBeanByAllWnds 1"}},
      {"all-send more beans", LUM_SCS_ID_ALLSEND_BEAN, R"({"timestamp":2000,"type":1,"beanNum":4})",
       {"playMoreBeanGif 4", "addBeanByAllWnds 4"}},
      {"the teacher attends: nothing", LUM_SCS_ID_ATTEND_SUCCESS, R"({"studentUid":9001})", {}},
      {"a classmate attends", LUM_SCS_ID_ATTEND_SUCCESS, R"({"studentUid":"7002"})",
       {R"(userJoin {"studentUid":"7002"})", "setUserState 7002 1", "jsStudentState"}},
      {"a classmate leaves", LUM_SCS_ID_LEAVE_RESULT, R"({"uid":7002})",
       {"setUserState 7002 0", "onUserOffline 7002", "jsStudentState"}},
      {"room config: nothing", LUM_SCS_ID_ROOMCONFIG, R"({"config":1})", {}},
      {"teacher camera off", LUM_SCS_ID_TEACHER_CAMERAMUTE, R"({"cameraStatus":0})", {"setTeacherVideoMuted true"}},
      {"teacher camera without status", LUM_SCS_ID_TEACHER_CAMERAMUTE, R"({})", {}},
      {"teacher microphone on", LUM_SCS_ID_TEACHER_MICMUTE, R"({"micStatus":1})", {"setTeacherAudioMuted false"}},
      {"clear all", LUM_SCS_ID_CLEARALL, R"({"cmdType":2,"px":3,"color":"#ff0000"})", {"jsTeachingCmd 2 #ff0000 3"}},
      {"question", LUM_SCS_ID_SHOWQUESTION, R"({"data":"{\"id\":1}"})", {R"(jsOpenInteractiveQuestion {"id":1})"}},
      {"transfer data", LUM_SCS_ID_GET_TRANSFERDATA, R"({"data":"abc"})", {"jsSynchMessage abc"}},
      {"barrage number", LUM_SCS_ID_BARRAGE_MESSAGE, R"({"content":12})", {"addBarrageMessage 12"}},
      {"thumb up", LUM_SCS_ID_UPWARD_THUMBUP, R"({"fromUid":7002,"thumbUid":"7001","msgIndex":3})",
       {"thumBupPlayer 7002 7001 3"}},
      {"device changed", LUM_SCS_ID_DEVICE_CHANGED, R"({"cameraStatus":0,"lumUid":7002})",
       {"setUserVideoMuted 7002 true"}},
      {"other joins", LUM_SCS_ID_OTHER_JOINORLEAVE_STATE, R"({"action":1,"uid":7002})",
       {R"(userJoined {"action":1,"uid":7002})"}},
      {"connect-mic invitation", LUM_SCS_ID_USER_CONNECTMIC,
       R"({"timestamp":2000,"connectMicType":1,"connectMicId":5,"uid":7001,"hashcode":77,"smallStreamId":12,)"
       R"("channelKey":"ck","subChannelKey":"sk"})",
       {"connectToast true", "openConnectMic"}},
      {"connect-mic ends", LUM_SCS_ID_USER_CONNECTMIC,
       R"({"timestamp":2000,"connectMicType":2,"connectMicId":5,"uid":7001})",
       {QString::fromUtf8("showToast 老师已与你结束连麦"), "closeConnectMic"}},
      {"class over", LUM_SCS_ID_SEND_CLASSOVER, R"({"liveId":2002,"timeInterval":5})",
       {R"(studentClassOver {"liveId":2002,"timeInterval":5})"}},
  };
  // Each push gets a new id, 101 for the first case, so no two pushed items share one.
  unsigned msgId = 100;
  for (const PushCase& c : cases) {
    SCOPED_TRACE(c.what);
    room.actions.clear();
    // Counting deliveries of this signal number, not waiting for an expected action, lets cases
    // that expect nothing still prove their item arrived before the checks run.
    const int before = room.deliveredIds.count(c.sigNo);
    // The push must report 1; the wait above made sure one connection is open.
    ASSERT_EQ(longConnection_->push({devservice::pushItem(kLiveId, ++msgId, c.sigNo, c.data)}), 1u);
    ASSERT_TRUE(processEventsUntil([&] { return room.deliveredIds.count(c.sigNo) > before; })) << "not delivered";
    // The action list is compared whole, so a missing, extra or reordered action fails the case.
    EXPECT_EQ(room.taken(), c.expected);
    // takeShownToasts also deletes the toasts it read, so the next case sees only its own.
    EXPECT_EQ(takeShownToasts(&room), toastActions(c.expected)) << "the toasts on the screen";
    // Only the invitation case matches: a connect-mic signal whose two expected actions begin with
    // "connectToast true".
    if (c.sigNo == LUM_SCS_ID_USER_CONNECTMIC && c.expected.size() == 2 && c.expected[0] == "connectToast true") {
      ASSERT_NE(room.connectToastWidget(), nullptr);
      EXPECT_EQ(room.connectToastWidget()->textLabel()->text(), QString::fromUtf8("老师对你发起连麦，连接中..."));
      const XConnectMicInfo& connectMic = XGlobalData::instance()->getConnectMicInfo();
      // The pushed hashcode 77 lands in the peer's uidHashCode, and smallStreamId 12 becomes the
      // channel name "12".
      EXPECT_EQ(connectMic.peer.uidHashCode, 77);
      EXPECT_EQ(connectMic.channelName, "12");
    }
  }
  // At least one item pushed in the loop must be logged as received and discarded.
  EXPECT_TRUE(MessageCapture::saw("scs message has received, and discard"));
  EXPECT_EQ(room.connectToastWidget(), nullptr);  // the end of the connect-mic took the invitation's toast
  // Class over counts down.
  ASSERT_NE(room.findChild<loadingDlg*>(), nullptr);
  EXPECT_EQ(room.findChild<loadingDlg*>()->secondsLeft(), 5);
  // "unmute uid 0" set mute-all to false, and the array mute that follows it acts on single uids
  // only, so the flag is still false.
  EXPECT_FALSE(XGlobalData::instance()->getIsMuteAll());
}

// 2^32 + 9001 is 4294976297; reading uids as 32-bit unsigned would wrongly match it with 9001.
TEST_F(Signalling, AUidWithUpperBitsNeverEqualsOneReadAsUnsigned32) {
  // The teacher's uid is 2^32 + 9001: a notice "from 9001" is not the teacher's.
  useLaunchDocument(server_.baseUrl(), (qint64(1) << 32) + kTeacherUid);
  SignallingRoom room;
  room.initVideoWndMgr();
  // dispatchMessage hands the signal to the room directly, with 0 as the result code, so no long
  // connection or waiting is needed.
  room.dispatchMessage(LUM_SCS_ID_BEAN_NOTICE, 0,
                       R"({"timestamp":2000,"type":1,"fromUid":9001,"beanList":[{"studentList":[{"uid":7001,"add":1}]}]})");
  // Type 1 from a sender that is not the teacher gives nothing, like the push case "from another:
  // mode 0".
  EXPECT_EQ(room.taken(), QStringList());
  room.dispatchMessage(LUM_SCS_ID_BEAN_NOTICE, 0,
                       R"({"timestamp":2000,"type":2,"fromUid":9001,"qType":1,"beanList":[{"studentList":[{"uid":7001,"add":1,"total":2}]}]})");
  EXPECT_EQ(room.taken(), QStringList{"addOneBeanCount 7001 1 2"});  // mode 3: no animation
  // A uid beyond 32 bits reads as 0 and is no one's.
  room.dispatchMessage(LUM_SCS_ID_BEAN_NOTICE, 0,
                       R"({"timestamp":2000,"type":2,"fromUid":7002,"qType":103,"beanList":[{"studentList":[{"uid":4294974297,"add":1,"total":2,"answerType":1}]}]})");
  // The barrage entry reads as uid, answerType, add: here 0, 1 and 1, matching the push case that
  // gave "playBarrageGif 7004 2 1".
  EXPECT_EQ(room.taken(), QStringList{"playBarrageGif 0 1 1"});
}

// Each case passes a signal number, a result code and a raw value to dispatchMessage on one room.
TEST_F(Signalling, FailedPayloadsAndErrorsAreShownAsTheirText) {
  SignallingRoom room;
  room.initVideoWndMgr();
  // A non-zero result code on a bean signal shows the value itself as a toast. Text that is not a
  // JSON object, or that repeats a key, is shown as text too; an empty attend value does nothing.
  // STREAM_CMD_PAGETURN routes like a pushed page turn, while 34 does nothing.
  const struct {
    int id;
    int ret;
    const char* value;
    QStringList expected;
  } cases[] = {
      {LUM_SCS_ID_ALLSEND_BEAN, 5, "refused", {"showToast refused"}},
      {LUM_SCS_ID_BEAN_NOTICE, 5, "refused", {"showToast refused"}},
      {LUM_SCS_ID_ATTEND_SUCCESS, 0, "not json", {"showToast not json", "jsStudentState"}},
      {LUM_SCS_ID_ATTEND_SUCCESS, 0, "", {}},
      {LUM_SCS_ID_LEAVE_RESULT, 0, "{bad", {"showToast {bad"}},
      {LUM_SCS_ID_GET_VUZEVUDFOIMAGE, 0, "[1,", {"showToast [1,"}},
      {LUM_SCS_ID_GET_VUZEVUDFOIMAGE, 0, R"({"a":1,"a":2})", {R"(showToast {"a":1,"a":2})"}},
      {LUM_SCS_ID_OTHER_JOINORLEAVE_STATE, 3, R"({"action":1})", {}},
      {STREAM_CMD_PAGETURN, 0, R"({"pageTurn":1,"data":2})", {"jsH5PrevPageRQ 2"}},
      {34, 0, R"({"pageTurn":1,"data":2})", {}},
      {LUM_SCS_ID_SELECT_RESULT, 0, R"({"selectList":{"3":{"a":1}},"x":1})",
       {"jsSynchMessage {\n    \"data\": \"{\\\"selectList\\\":[{\\\"a\\\":1}],\\\"x\\\":1}\",\n    \"name\": \"setPlayer\"\n}\n"}},
      {LUM_SCS_ID_SELECT_RESULT, 0, R"({"selectList":{"4":{"a":1}}})",
       {"jsSynchMessage {\n    \"data\": \"{\\\"selectList\\\":[]}\",\n    \"name\": \"setPlayer\"\n}\n"}},
      {LUM_SCS_ID_OTHER_CONNECTMIC, 0,
       R"({"timestamp":2000,"connectMicType":1,"connectMicId":4,"uid":7002,"userInfo":{"name":"Li","pos":2,"groupId":3}})",
       {QString::fromUtf8("showToast 上麦结构无座位信息")}},
      {LUM_SCS_ID_OTHER_CONNECTMIC, 0,
       R"({"timestamp":2000,"connectMicType":1,"connectMicId":4,"uid":7002,"userInfo":{"name":"Li","pos":2,"groupId":3},"wndRect":{"x":1}})",
       {R"(createConnectMinWnd 7002 3 {"x":1})"}},
      {LUM_SCS_ID_OTHER_CONNECTMIC, 0,
       R"({"timestamp":2000,"connectMicType":2,"connectMicId":4,"uid":7002,"userInfo":{"groupId":3}})",
       {"clearStuVideos 7002 3"}},
  };
  // The room is shared, so a case that leaves a toast or an action behind would show up in the
  // next case's comparison.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    room.dispatchMessage(c.id, c.ret, c.value);
    // For select results, only the selectList entry keyed by the room's group 3 becomes the
    // one-element array sent on as "setPlayer"; a key of 4 gives an empty array. The text is
    // indented JSON with a trailing newline.
    EXPECT_EQ(room.taken(), c.expected);
    EXPECT_EQ(takeShownToasts(&room), toastActions(c.expected)) << "the toasts on the screen";
  }
}

TEST_F(Signalling, AttendSuccessSetsTheFirstFlagAndPlacesTheGroup) {
  SignallingRoom room;
  room.initVideoWndMgr();
  // isFirstAttend 1 becomes "SetIsfirst true"; the one group in the position reply becomes
  // "initGroupList 1" and "setPosition 1".
  api_->setReply("/tidal-bayhall/room/attendroom", {0, "", R"({"isFirstAttend":1})"});
  api_->setReply("/tidal-bayhall/room/getposition",
                 {0, "", R"({"groupList":[{"groupId":3,"groupName":"A","studentList":[]}]})"});
  // Live id, then 2 and 3; the position request that follows carries the live id, group 3 and the
  // own uid, as "getPosition 2002 3 7001".
  LUMLiveNetMgr::instance()->attendRoom(kLiveId, 2, 3);
  // "setPosition 1" is the last expected action, so it marks the end of the chain; on a timeout
  // the actions so far are printed.
  ASSERT_TRUE(processEventsUntil([&] { return room.actions.contains("setPosition 1"); })) << room.actions.join('|').toStdString();
  EXPECT_EQ(room.taken(), (QStringList{"SetIsfirst true", "getPosition 2002 3 7001", "initGroupList 1", "setPosition 1"}));
  const auto requests = server_.requests("/tidal-bayhall/room/getposition");
  // Exactly one position request reached the server for the one attend.
  ASSERT_EQ(requests.size(), 1u);
}

TEST_F(Signalling, AFailedAttendIsShownAndRetriedAfterItsTimerButNotOnceTheRoomCloses) {
  SignallingRoom room;
  // A reply with code 1 and message "busy" makes every attend fail, so each retry fails again and
  // starts its own timer.
  api_->setReply("/tidal-bayhall/room/attendroom", {1, "busy", "{}"});
  LUMLiveNetMgr::instance()->attendRoom(kLiveId, 2, 3);
  // Three rounds of failure, toast, timer and retry; a fourth failure is then met after the close.
  for (int failure = 1; failure <= 3; ++failure) {
    SCOPED_TRACE(failure);
    ASSERT_TRUE(processEventsUntil([&] { return room.actions.filter("showToast").size() == 1; }));
    // The service's answer is on the screen as the window's toast.
    const QStringList toasts = toastActions(room.actions);
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts.front().contains("busy")) << toasts.front().toStdString();
    EXPECT_EQ(takeShownToasts(&room), toasts);
    room.actions.clear();
    QList<QTimer*> timers = room.findChildren<QTimer*>("attendRetryTimer");
    // Exactly one retry timer per failure, single-shot, with a 2000 ms interval.
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers.front()->interval(), 2000);
    EXPECT_TRUE(timers.front()->isSingleShot());
    ASSERT_TRUE(fire(timers.front()));
    // Deletes objects already handed to deleteLater, so a spent timer waiting for deletion does
    // not throw off the next round's count of exactly one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(room.taken(), QStringList{"attendRoom 2002 2 3"});
    ASSERT_TRUE(processEventsUntil([&] {
      // The first attend plus one per retry: after the first failure's retry the server has seen 2
      // attend requests.
      return server_.requests("/tidal-bayhall/room/attendroom").size() == static_cast<size_t>(failure + 1);
    }));
  }
  // The fourth failure's timer fires after the close began: no attend after leaving the room.
  ASSERT_TRUE(processEventsUntil([&] { return room.actions.filter("showToast").size() == 1; }));
  // The close comes before the fourth timer fires; the timer still exists, but firing it must
  // start no attend.
  room.close();
  QTimer* last = room.findChild<QTimer*>("attendRetryTimer");
  ASSERT_NE(last, nullptr);
  room.actions.clear();
  ASSERT_TRUE(fire(last));
  EXPECT_EQ(room.actions.filter("attendRoom"), QStringList());
}

// Counts the pushed items of one signal that the long connection delivered to the process.
class PushWatch : public QObject {
  Q_OBJECT

 public:
  // Registers for each given notification id; the destructor removes the registration, so a
  // destroyed watch is never called.
  explicit PushWatch(const QList<int>& ids) {
    for (int id : ids) CNotificationCenter::instance()->addObserver(id, this);
  }
  ~PushWatch() override { CNotificationCenter::instance()->removeObserver(this); }
  // Q_INVOKABLE, so it can be called by name through the meta-object system; only the notification
  // id is kept.
  Q_INVOKABLE void notified(int notificationId, int, QString) { seen << notificationId; }
  // The ids in the order they arrived, one per delivered item.
  QList<int> seen;
};

TEST_F(Signalling, AnswersAndPushesThatComeAfterTheCloseBeganChangeNothing) {
  MessageCapture capture;
  SignallingRoom room;
  room.initVideoWndMgr();
  // The room is given to the snapshot factory; after the close, the log must show the factory
  // holding no object.
  room.initImageFactory();
  LUMLiveNetMgr::instance()->connectToScsServer(kLiveId, 0);
  ASSERT_TRUE(processEventsUntil([&] { return longConnection_->openConnections() == 1; }))
      << "the long connection did not open";
  // A state that would put the student on the microphone, open a video and mute the class.
  const QJsonObject state{
      {"curMsgId", 40},
      {"forbiddentalk", QJsonObject{{"uid", 0}, {"status", 0}}},
      {"videoInfo", QJsonObject{{"control", 1}, {"videourl", "v.mp4"}}},
      {"studentInfo", QJsonObject{{"connectMicType", 1}, {"connectMicId", 6}, {"uid", qint64(kOwnUid)},
                                  {"userInfo", QJsonObject{{"name", "Me"}, {"groupId", 3}}}}}};
  // The state travels as a string inside the getimage reply's "content" field, not as a nested
  // object.
  const QString content = QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact));
  api_->setReply("/tidal-bayhall/room/getimage",
                 {0, "", QJsonDocument(QJsonObject{{"content", content}}).toJson(QJsonDocument::Compact).toStdString()});
  PushWatch pushes({LUM_SCS_ID_VIDEOOPEN, LUM_SCS_ID_USER_CONNECTMIC, LUM_SCS_ID_MUTEAUDIO});
  // Starts mute-all at false, so a false at the end shows that nothing set it.
  XGlobalData::instance()->setIsMuteAll(false);

  // Asked for and pushed while the room is open; the window closes before any of it comes.
  xImageFactory::instance()->pullImage();
  // Counted by hand because the case starts this request itself; the wait after the close then
  // covers its answer.
  ++requestsMade()["/tidal-bayhall/room/getimage"];
  LUMLiveNetMgr::instance()->getMediaPlayback(kLiveId, static_cast<qint64>(kOwnUid), 3);
  ++requestsMade()["/tidal-bayhall/message/getmediaplayback"];
  // One push carrying three items with ids 1 to 3: a video open, a connect-mic invitation and a
  // mute of all.
  ASSERT_EQ(longConnection_->push({devservice::pushItem(kLiveId, 1, LUM_SCS_ID_VIDEOOPEN,
                                                        R"({"control":1,"videourl":"u1"})"),
                                   devservice::pushItem(kLiveId, 2, LUM_SCS_ID_USER_CONNECTMIC,
                                                        R"({"timestamp":2000,"connectMicType":1,"connectMicId":5,"uid":7001})"),
                                   devservice::pushItem(kLiveId, 3, LUM_SCS_ID_MUTEAUDIO, R"({"status":0})")}),
            1u);
  room.close();
  // Cleared after the close, so only what arrives later is measured.
  room.actions.clear();
  room.deliveredIds.clear();

  ASSERT_TRUE(answers_.waitForAll(server_, requestsMade())) << "the answers did not come";
  // All three items did reach the process, so the empty checks below mean the closed room ignored
  // them rather than never got them.
  ASSERT_TRUE(processEventsUntil([&] { return pushes.seen.size() == 3; })) << "the pushed items did not come";
  EXPECT_TRUE(MessageCapture::saw("LUM_HTTP_ID_GET_IMAGEINFO m_pImageObject= 0x0"))
      << "the snapshot factory still had the closed window";
  EXPECT_EQ(room.deliveredIds, QList<int>());
  EXPECT_EQ(room.taken(), QStringList());
  EXPECT_EQ(room.webVideoPlayer(), nullptr);
  // 0, not the snapshot's 40: the restored state was not applied.
  EXPECT_EQ(room.lastMessageId(), 0);
  EXPECT_NE(XGlobalData::instance()->getConnectMicInfo().connectMicType, 1);
  EXPECT_FALSE(XGlobalData::instance()->getIsMuteAll());
}

// One in-band run: the sequence's starting id, the raw messages sent in order, the expected
// actions, the last id and lost count afterwards, and a log line that must appear if one is given.
struct InbandCase {
  const char* what;
  int lastId;
  QStringList messages;  // sent one after the other
  QStringList expected;
  int lastAfter;
  int lostAfter;
  const char* line;
};

// Builds one in-band message as compact JSON; data goes in as a string, so any JSON in it arrives
// escaped.
QString frame(int messageType, int messageId, int ackType, const QString& data) {
  return QString::fromUtf8(QJsonDocument(QJsonObject{{"messageType", messageType},
                                                     {"messageId", messageId},
                                                     {"ackType", ackType},
                                                     {"data", data}})
                               .toJson(QJsonDocument::Compact));
}

TEST_F(Signalling, InBandMessagesKeepTheirOrderAnswerTheProbeAndAskForWhatWasMissed) {
  const QString page = R"({"page":1})";
  // The expected probe answer: indented JSON reporting curMsgId 5, type 3 and the own uid, which
  // the room sends to the teacher as transferData.
  const QString ack = QString::fromUtf8(QJsonDocument(QJsonObject{{"curMsgId", 5}, {"type", 3}, {"uid", 7001}}).toJson());
  // Command 33 turns the page, 34 does nothing and 37 opens a video, as the cases below show.
  const QString turn = R"({"commandType":33,"pageTurn":1,"data":2})";
  const QString idle = R"({"commandType":34,"pageTurn":1,"data":2})";
  const QString video = R"({"commandType":37,"control":1,"videourl":"u1"})";
  // L 5: the video at 16 jumps; 6 to 15 come after it and move the sequence up to it.
  QStringList catchUp{frame(3, 16, 1, video)};
  QStringList caughtUp{"getimage 2002", "jsPullImage", "showVideoPlayerWnd u1 false"};
  for (int id = 6; id <= 15; ++id) {
    catchUp << frame(1, id, 1, page);
    caughtUp << "jsCommand " + page;
  }
  catchUp << frame(3, 16, 1, video);
  // The cases mark the gap rules. From 5, 8 misses 6 and 7: both are counted lost, the missed
  // range is asked for from 5, and the state is pulled. 16 misses ten: the state is pulled and the
  // message routed. In both, the sequence stays at 5. A last id of 0 takes any id, and ackType 0
  // routes outside the order.
  const InbandCase cases[] = {
      {"L 5, 6 in order", 5, {frame(1, 6, 1, page)}, {"jsCommand " + page}, 6, 0, ""},
      {"L 5, 6 as probe", 5, {frame(2, 6, 1, "")}, {"transferData 2002 " + ack + " 9001"}, 5, 0, ""},
      {"L 5, 5 then 4", 5, {frame(1, 5, 1, page), frame(1, 4, 1, page)}, {}, 5, 0, "repetition ack!"},
      {"L 5, 5 is a duplicate", 5, {frame(1, 5, 1, page)}, {}, 5, 0, "Duplicate Message!"},
      {"L 5, 8: two lost, asked for, state pulled", 5, {frame(1, 8, 1, page)},
       {"getMediaPlayback 2002 7001 5", "getimage 2002", "jsPullImage"}, 5, 2, "Message loss!"},
      {"L 5, 16: state pulled, routed", 5, {frame(1, 16, 1, page)}, {"getimage 2002", "jsPullImage", "jsCommand " + page},
       5, 0, "msgId over 10s Message, pull Image!"},
      {"L 5, a video opened at 17 and sent again while the sequence jumps: opened once", 5,
       {frame(3, 17, 1, video), frame(3, 17, 1, video)},
       {"getimage 2002", "jsPullImage", "showVideoPlayerWnd u1 false"}, 5, 0,
       "repeated message while the sequence jumps, dropped"},
      {"L 5, 17, 18 and 17 again: each new id routed, the repeat not", 5,
       {frame(1, 17, 1, page), frame(1, 18, 1, page), frame(1, 17, 1, page)},
       {"getimage 2002", "jsPullImage", "jsCommand " + page, "getimage 2002", "jsPullImage", "jsCommand " + page}, 5, 0,
       "repeated message while the sequence jumps, dropped"},
      {"L 5, a video routed at 16 while jumping, the sequence catches up: 16 moves it, not routed again", 5, catchUp,
       caughtUp, 16, 0, "routed while the sequence jumped, not again"},
      {"L 0 takes a probe", 0, {frame(2, 7, 1, "")}, {}, 7, 0, ""},
      {"ackType 0 is routed without order", 10, {frame(1, 3, 0, page)}, {"jsCommand " + page}, 10, 0, ""},
      {"command 33 turns the page", 0, {frame(3, 1, 1, turn)}, {"jsH5PrevPageRQ 2"}, 1, 0, ""},
      {"command 34 does nothing", 0, {frame(3, 1, 1, idle)}, {}, 1, 0, ""},
      {"question transfer", 0, {frame(9, 1, 1, R"({"data":"q"})")}, {"jsSynchMessage q"}, 1, 0, ""},
      {"msg when data is empty", 0,
       {QString(R"({"messageType":1,"messageId":1,"ackType":1,"data":"","msg":"{\"m\":1}"})")},
       {R"(jsCommand {"m":1})"}, 1, 0, ""},
      {"not json", 4, {"garbage"}, {}, 4, 0, ""},
  };
  for (const InbandCase& c : cases) {
    SCOPED_TRACE(c.what);
    MessageCapture capture;
    SignallingRoom room;
    // Sets the starting point of the order; each case uses its own room.
    room.setLastMessageId(c.lastId);
    // Sent over the event bus as the teacher's, so it goes the way real in-band messages go.
    for (const QString& message : c.messages) eosPublish("CallBackMediaMessage", {uint(kTeacherUid), 1, message});
    ASSERT_TRUE(processEventsUntil([&] {
      // Every published message logs one "MSG ID: " line, even text that is not JSON, so the count
      // tells when all have been handled.
      return MessageCapture::messages().filter("MSG ID: ").size() == c.messages.size();
    }));
    EXPECT_EQ(room.taken(), c.expected);
    EXPECT_EQ(room.lastMessageId(), c.lastAfter);
    EXPECT_EQ(room.lostMessageCount(), c.lostAfter);
    if (*c.line) {
      EXPECT_TRUE(MessageCapture::saw(c.line));
    }
    // When the sequence moved, the global current message id must follow it.
    if (c.lastAfter != c.lastId) {
      EXPECT_EQ(XGlobalData::instance()->getCurMsgId(), c.lastAfter);
    }
  }
}

// Like an in-band run, but the start comes either from a restored snapshot or from lastId.
struct EdgeCase {
  const char* what;
  const char* snapshot;  // the restored state's text, or none: the sequence starts at lastId
  int lastId;
  QStringList messages;
  QStringList expected;
  int lastAfter;
  int lostAfter;
  const char* line;
};

// Ids from the sender and from the snapshot at the ends of the int range: each gives the ordering's
// result or a logged refusal, never a wrapped sum (the sanitizer build stops at one).
TEST_F(Signalling, InBandIdsAtTheEndsOfTheIntRangeKeepTheirOrder) {
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  const QString page = R"({"page":1})";
  const QString jumped = "jsCommand " + page;
  // With ids near the ends: from kMax, kMin is a duplicate, not a wrapped successor. kMax - 7 to
  // kMax counts 6 lost. From -5, 3 counts 7 lost, -4 to 2. A restored curMsgId beyond an int, such
  // as 2147483648 or -1e300, is logged and read as 0, so the next id is taken as is.
  const EdgeCase cases[] = {
      {"the largest id follows the one before", nullptr, kMax - 1, {frame(1, kMax, 1, page)}, {jumped}, kMax, 0, ""},
      {"nothing follows the largest id: the smallest is a duplicate", nullptr, kMax, {frame(1, kMin, 1, page)}, {},
       kMax, 0, "Duplicate Message!"},
      {"a probe after the largest id", nullptr, kMax, {frame(2, kMin, 1, "")}, {}, kMax, 0, "Duplicate Message!"},
      {"a gap below the largest id", nullptr, kMax - 7, {frame(1, kMax, 1, page)},
       {QString("getMediaPlayback 2002 7001 %1").arg(kMax - 7), "getimage 2002", "jsPullImage"}, kMax - 7, 6,
       "Message loss!"},
      {"from the smallest id to the largest: a jump", nullptr, kMin, {frame(1, kMax, 1, page)},
       {"getimage 2002", "jsPullImage", jumped}, kMin, 0, "msgId over 10s Message, pull Image!"},
      {"the smallest ids follow each other", nullptr, kMin + 1, {frame(1, kMin + 2, 1, page)}, {jumped},
       kMin + 2, 0, ""},
      {"an id beyond an int reads as 0: a duplicate", nullptr, 5,
       {R"({"messageType":1,"messageId":1e12,"ackType":1,"data":"{\"page\":1}"})"}, {}, 5, 0, "Duplicate Message!"},
      {"a negative restored id goes on with the next", R"({"curMsgId":-7})", 0, {frame(1, -6, 1, page)}, {jumped},
       -6, 0, ""},
      {"a negative restored id, a gap", R"({"curMsgId":-5})", 0, {frame(1, 3, 1, page)},
       {"getMediaPlayback 2002 7001 -5", "getimage 2002", "jsPullImage"}, -5, 7, "Message loss!"},
      {"the smallest restored id, the largest sent", R"({"curMsgId":-2147483648})", 0, {frame(1, kMax, 1, page)},
       {"getimage 2002", "jsPullImage", jumped}, kMin, 0, "msgId over 10s Message, pull Image!"},
      {"the largest restored id", R"({"curMsgId":2147483647})", 0, {frame(1, kMin, 1, page)}, {}, kMax, 0,
       "Duplicate Message!"},
      {"a restored id beyond an int is refused", R"({"curMsgId":2147483648})", 0, {frame(1, 9, 1, page)}, {jumped}, 9,
       0, "curMsgId out of range, read as 0"},
      {"a huge restored id is refused", R"({"curMsgId":-1e300})", 0, {frame(1, 4, 1, page)}, {jumped}, 4, 0,
       "curMsgId out of range, read as 0"},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.what);
    MessageCapture capture;
    SignallingRoom room;
    if (c.snapshot) {
      // The recovery may record actions of its own; they are cleared so only the messages' effects
      // are compared.
      room.DoRecover(QString::fromUtf8(c.snapshot));
      room.actions.clear();
    } else {
      room.setLastMessageId(c.lastId);
    }
    // Called directly, so each message is handled before the call returns and no waiting is
    // needed.
    for (const QString& message : c.messages) room.onStreamMessage({uint(kTeacherUid), 1, message});
    EXPECT_EQ(room.taken(), c.expected);
    EXPECT_EQ(room.lastMessageId(), c.lastAfter);
    EXPECT_EQ(room.lostMessageCount(), c.lostAfter);
    if (*c.line) {
      EXPECT_TRUE(MessageCapture::saw(c.line));
    }
  }
}

TEST_F(Signalling, OnlyTheTeachersInBandMessagesCount) {
  const QString page = R"({"page":1})";
  SignallingRoom room;
  MessageCapture capture;
  // Three senders other than the teacher, 0 among them; each is logged as not the teacher's
  // message.
  for (uint sender : {uint(7002), uint(0), uint(123456)}) eosPublish("CallBackMediaMessage", {sender, 1, frame(1, 1, 1, page)});
  eosPublish("CallBackMediaMessage", {uint(kOwnUid), 1, frame(1, 1, 1, page)});
  // A teacher item with only two entries is logged as a params error and dropped.
  eosPublish("CallBackMediaMessage", {uint(kTeacherUid), 1});
  // The only message that counts: the teacher's, with all three entries.
  eosPublish("CallBackMediaMessage", {uint(kTeacherUid), 1, frame(1, 1, 1, page)});
  ASSERT_TRUE(processEventsUntil([&] { return MessageCapture::saw("MSG ID: "); }));
  EXPECT_EQ(room.taken(), QStringList{"jsCommand " + page});
  EXPECT_EQ(MessageCapture::messages().filter("not the teacher's message").size(), 3);
  EXPECT_TRUE(MessageCapture::saw("Self message!"));
  EXPECT_TRUE(MessageCapture::saw("params is error!"));
  // The long connection's in-band content has no sender and enters by its own path.
  room.dispatchMessage(LUM_SCS_ID_GET_VUZEVUDFOIMAGE, 0,
                       QString::fromUtf8(QJsonDocument(QJsonObject{{"content", frame(1, 2, 1, page)}}).toJson()));
  EXPECT_EQ(room.taken(), QStringList{"jsCommand " + page});
  EXPECT_EQ(room.lastMessageId(), 2);
  // Without a page the message still moves the sequence.
  room.setCoursewarePage(nullptr);
  eosPublish("CallBackMediaMessage", {uint(kTeacherUid), 1, frame(1, 3, 1, page)});
  ASSERT_TRUE(processEventsUntil([&] { return room.lastMessageId() == 3; }));
  EXPECT_EQ(room.taken(), QStringList());
  // The stream error report needs five items.
  room.onStreamMessageError({uint(9001), 1, 2});
  EXPECT_FALSE(MessageCapture::saw("missed: "));
  room.onStreamMessageError({uint(9001), 1, 2, 3, 4});
  EXPECT_TRUE(MessageCapture::saw("missed: "));
}

}  // namespace

#include "signalling_test.moc"
