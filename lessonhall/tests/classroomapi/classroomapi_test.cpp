// The classroom API manager against the local service on 127.0.0.1: the launch document's host and
// cookie, each request's path and body, results on the GUI thread, the remote-login redirect, masked log
// lines, transfers, the log-upload program's start, and answers that arrive after the manager is gone.
#include "childrun.h"
#include "cnotificationcenter.h"
#include "comfunction.h"
#include "descriptorlisting.h"
#include "devservice/classroomapi.h"
#include "devservice/server.h"
#include "httpagent/httpagent.h"
#include "lumlivenetmgr.h"
#include "lummessageadapter.h"
#include "lumrequestids.h"
#include "messagecapture.h"
#include "observer.h"
#include "testenvironment.h"
#include "xglobaldata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using classroomtest::Observer;
using classroomtest::processEventsUntil;
using devservice::Response;
using lumtest::MessageCapture;

namespace {

// Each test builds its own server, so every request to this path in a test is counted from the
// first. A test that needs the nth attend request passes that count to `waitForRequest`.
const char kAttendPath[] = "/tidal-bayhall/room/attendroom";
// This cookie value doubles as a secret that must never show up in a captured log line.
const char kCookie[] = "lumuss-cookie-0123456789abcdef";

// A body that is not a JSON object yields an empty object, so the key checks below fail instead of
// crashing.
QJsonObject bodyOf(const devservice::Request& request) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
}

// `QJsonObject` keeps its keys sorted, so the compact text lists keys alphabetically whatever
// order the request used. The expected strings below are written in that order.
QString compact(const QJsonObject& object) {
  return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The body without the six common keys.
QJsonObject callerKeys(QJsonObject body) {
  // These are the keys the manager adds to every classroom request.
  // `EachRequestSendsItsKeysToItsPath` checks them apart from the caller's keys.
  for (const char* key : {"timeStamp", "vc", "version", "os", "platformType", "mac"}) body.remove(key);
  return body;
}

// The local service with the classroom API, and the program's manager pointed at it.
class ClassroomApi : public ::testing::Test {
 protected:
  // The API is installed before the server starts, and the host is taken from the running server's
  // base URL.
  void SetUp() override {
    api_ = devservice::installClassroomApi(server_);
    server_.start();
    // `manager_` is the process-wide instance shared by every test, so cookies, host and live id
    // from an earlier test are reset here.
    manager_->clearCookies();
    manager_->setAppHost(QString::fromStdString(server_.baseUrl()));
    manager_->setLiveId(123);
  }
  // Observers registered during a test are unregistered before the fixture that owns them is
  // destroyed.
  void TearDown() override {
    for (Observer* observer : {&observer_, &other_}) CNotificationCenter::instance()->removeObserver(observer);
  }

  // Waits up to 30 s until `path` has been hit `count` times, then returns that request, counting
  // from 1. For example, `count` 3 returns `requests[2]`.
  devservice::Request waitForRequest(const std::string& path, size_t count = 1) {
    EXPECT_TRUE(server_.waitForRequests(path, count, std::chrono::seconds(30))) << path;
    const auto requests = server_.requests(path);
    // If too few requests arrived, the EXPECT above has already failed, and an empty `Request`
    // keeps the caller from indexing past the end.
    return requests.size() >= count ? requests[count - 1] : devservice::Request();
  }

  devservice::Server server_;
  std::shared_ptr<devservice::ClassroomApi> api_;
  LUMLiveNetMgr* manager_ = LUMLiveNetMgr::instance();
  Observer observer_;
  Observer other_;
};

TEST_F(ClassroomApi, AttendingTheRoomNamedByTheLaunchDocument) {
  // The host is emptied so that only the launch document's "apphost" can point the attend request
  // at the server.
  manager_->setAppHost("");
  const QString document = QString(R"({"apphost":"%1","lumuss":"%2","liveInfo":{"liveId":123}})")
                               .arg(QString::fromStdString(server_.baseUrl()), kCookie);
  XGlobalData store;
  // The test expects parsing this document to set both the manager's host and its "lumuss" cookie.
  store.iniLiveRoomData(document);
  CNotificationCenter::instance()->addObserver(LUM_HTTP_ID_ATTEND_ROOM, &observer_);

  // The arguments are live id 123, role 0 and group 5, which reappear as "liveId", "role" and
  // "groupId" in the expected body.
  manager_->attendRoom(123, 0, 5);

  const devservice::Request request = waitForRequest(kAttendPath);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.cookie("lumuss"), kCookie);
  EXPECT_EQ(devservice::checkClassroomRequest(request), "");
  const QJsonObject body = bodyOf(request);
  // The body is compared as exact text, key order included. The time stamp varies per run, so it
  // is read back from the body itself.
  const QString expected = QString(R"({"groupId":5,"liveId":123,"mac":"%1","os":"windows","platformType":2,"role":0,)"
                                   R"("timeStamp":%2,"vc":34,"version":"27_2.0.6_34"})")
                               .arg(ComFunction::macAddress())
                               .arg(static_cast<qint64>(body.value("timeStamp").toDouble()));
  EXPECT_EQ(QString::fromStdString(request.body), expected);
  // A stamp above 1.6e12 shows it counts milliseconds, since a count of seconds would be about a
  // thousand times smaller.
  EXPECT_GT(body.value("timeStamp").toDouble(), 1.6e12);

  // Results reach observers through the event loop, so events are pumped until one arrives.
  ASSERT_TRUE(processEventsUntil([&] { return !observer_.received.empty(); }));
  const classroomtest::Delivery& result = observer_.received.front();
  EXPECT_EQ(result.id, LUM_HTTP_ID_ATTEND_ROOM);
  EXPECT_EQ(result.ret, 0);
  EXPECT_TRUE(result.onGuiThread);
  const QJsonObject data = QJsonDocument::fromJson(result.value.toUtf8()).object();
  EXPECT_EQ(data.value("isFirstAttend").toInt(), 1);
  // The reply's "apiUrl" must be the full URL the request went to: the base URL followed by the
  // attend path.
  EXPECT_EQ(data.value("apiUrl").toString(), QString::fromStdString(server_.baseUrl()) + kAttendPath);
}

TEST_F(ClassroomApi, ARemoteLoginAnswerGoesToTheRemoteLoginObservers) {
  // Error number 99 marks a remote login. Its message must reach the remote-login observers and
  // not the attend observers.
  api_->setReply(kAttendPath, {99, "signed in elsewhere", ""});
  CNotificationCenter::instance()->addObserver(LUM_HTTP_ID_ATTEND_ROOM, &observer_);
  CNotificationCenter::instance()->addObserver(LUM_HTTP_ID_REMOTE_LOGIN, &other_);
  MessageCapture capture;

  manager_->attendRoom(123, 2, 5);

  ASSERT_TRUE(processEventsUntil([&] { return !other_.received.empty(); }));
  ASSERT_EQ(other_.received.size(), 1u);
  EXPECT_EQ(other_.received[0].id, LUM_HTTP_ID_REMOTE_LOGIN);
  // `ret` carries the id of the request that met the remote login, and `value` carries the
  // service's message.
  EXPECT_EQ(other_.received[0].ret, LUM_HTTP_ID_ATTEND_ROOM);
  EXPECT_EQ(other_.received[0].value, "signed in elsewhere");
  EXPECT_TRUE(other_.received[0].onGuiThread);
  EXPECT_TRUE(observer_.received.empty());
  // The log line must show the code 99, even though no observer of the attend id hears about it.
  EXPECT_TRUE(MessageCapture::saw("onHttpResponse code==99, id= ]"));
}

TEST_F(ClassroomApi, ServerErrorsAndTransportFailuresReachTheRequestsObservers) {
  api_->setReply("/tidal-bayhall/room/getposition", {5, "no seat", ""});
  // A text/html reply to the bean request tests a transport-level failure, beside the
  // service-level error number 5 for the position request.
  server_.respond("", "/tidal-bayhall/room/getgroupbeannum", Response::text("<html>", "text/html"));
  CNotificationCenter::instance()->addObserver(LUM_HTTP_ID_GET_POSITION, &observer_);
  CNotificationCenter::instance()->addObserver(LUM_HTTP_ID_GET_BEANINFO, &other_);

  manager_->getPosition("123", "5", 1001);
  manager_->getGroupBeanNum(123, 5);

  ASSERT_TRUE(processEventsUntil([&] { return !observer_.received.empty() && !other_.received.empty(); }));
  EXPECT_EQ(observer_.received[0].ret, 5);
  EXPECT_EQ(observer_.received[0].value, "no seat");
  // The service's own error number passes through as `ret` with its message as `value`. The HTML
  // reply instead comes back as -4.
  EXPECT_EQ(other_.received[0].ret, -4);
}

TEST_F(ClassroomApi, EachRequestSendsItsKeysToItsPath) {
  struct Case {
    const char* path;
    std::function<void(LUMLiveNetMgr&)> send;
    QString keys;  // the caller's keys, compact
  };
  const QString systemVersion = ComFunction::systemVersion();
  const QString notice = compact({{"liveId", 123}, {"msg", "hi"}, {"systemVersion", systemVersion}});
  const QJsonObject data{{"m", 1}};
  // Argument types carry into the body. `getPosition`'s ids stay strings, and in transferdata the
  // uid list {"7", 8, "x"} becomes [7,8,0]: a numeric string is read as its number and any other
  // string as 0.
  const Case cases[] = {
      {"/tidal-bayhall/room/roominit", [](LUMLiveNetMgr& m) { m.roomInit(7, 2); },
       R"({"agoraVersion":"2.4.0.5","liveId":7,"role":2})"},
      {"/tidal-bayhall/room/getimage", [](LUMLiveNetMgr& m) { m.getImage(7, 1001, 1); }, R"({"liveId":7})"},
      {"/tidal-bayhall/basic/upgrade", [](LUMLiveNetMgr& m) { m.checkUpgrade(3); }, R"({"clientType":3,"versionCode":34})"},
      {"/tidal-bayhall/room/getposition", [](LUMLiveNetMgr& m) { m.getPosition("7", "5", 9000000001LL); },
       R"({"groupId":"5","liveId":"7","uid":9000000001})"},
      {"/tidal-bayhall/room/getgroupbeannum", [](LUMLiveNetMgr& m) { m.getGroupBeanNum(7, 5); }, R"({"groupId":5,"liveId":7})"},
      {"/tidal-bayhall/room/savestreampic", [](LUMLiveNetMgr& m) { m.saveStreamPic(7, "cGlj"); },
       R"({"liveId":7,"picData":"cGlj"})"},
      {"/tidal-bayhall/student/studentinfo", [](LUMLiveNetMgr& m) { m.getStudentInfo(); }, "{}"},
      {"/tidal-bayhall/room/streamservice", [](LUMLiveNetMgr& m) { m.streamService(2, 1, 0, 5, 7, 1001); },
       R"({"action":0,"groupId":5,"liveId":7,"lumUid":1001,"role":2,"type":1})"},
      {"/tidal-bayhall/message/getmediaplayback", [](LUMLiveNetMgr& m) { m.getMediaPlayback(7, 1001, 40); },
       R"({"curMsgId":40,"liveId":7,"lumUid":1001})"},
      {"/tidal-bayhall/room/connectmicback", [](LUMLiveNetMgr& m) { m.connectMicBack(7, 1, 3); },
       R"({"liveId":7,"status":1,"type":3})"},
      {"/tidal-bayhall/room/connectmic", [](LUMLiveNetMgr& m) { m.connectMic(1001, 7); }, R"({"liveId":7,"type":2,"uid":1001})"},
      {"/tidal-bayhall/room/connectmicinfo", [](LUMLiveNetMgr& m) { m.checkConnectMicState(7); }, R"({"liveId":7})"},
      {"/tidal-bayhall/room/leaveroom", [](LUMLiveNetMgr& m) { m.leaveRoom(7, 2); }, R"({"liveId":7,"role":2})"},
      // The manager's live id, and the caller's "vc" and "timeStamp" give way to the common ones.
      {"/tidal-bayhall/room/addnotice",
       [](LUMLiveNetMgr& m) { m.addNotice({{"msg", "hi"}, {"vc", "mine"}, {"timeStamp", 1}, {"liveId", 9}}); }, notice},
      {"/tidal-bayhall/room/transferdata", [](LUMLiveNetMgr& m) { m.transferData("7", "d", {"7", 8, "x"}); },
       R"({"data":"d","liveId":"7","toUids":[7,8,0]})"},
      {"/tidal-bayhall/loginfo/loghelper", [](LUMLiveNetMgr& m) { m.logHelper({{"b", 2}, {"a", 1}}); },
       R"({"data":{"a":1,"b":2},"fromType":1})"},
      {"/tidal-bayhall/loginfo/loginloginfo", [](LUMLiveNetMgr& m) { m.loginLogInfo(2, {{"cpu", "x"}}); },
       R"({"role":2,"userDevice":{"cpu":"x"}})"},
      {"/tidal-bayhall/message/roomconfig", [](LUMLiveNetMgr& m) { m.getRoomConfig("7"); }, R"({"liveId":"7"})"},
      {"/tidal-bayhall/message/mute", [&](LUMLiveNetMgr& m) { m.sendMuteMessage("7", data, 40, 1); },
       R"({"curMsgId":40,"data":{"m":1},"liveId":"7","push":1})"},
      {"/tidal-bayhall/message/cleanscreen", [&](LUMLiveNetMgr& m) { m.sendCleanScreenMessage("7", data, 40, 1); },
       R"({"curMsgId":40,"data":{"m":1},"liveId":"7","push":1})"},
      {"/tidal-bayhall/message/pageturn", [&](LUMLiveNetMgr& m) { m.sendPageTurnMessage("7", data, 40, 0); },
       R"({"curMsgId":40,"data":{"m":1},"liveId":"7","push":0})"},
      {"/tidal-bayhall/message/interact", [&](LUMLiveNetMgr& m) { m.sendInteractMessage("7", data, 40, 1); },
       R"({"curMsgId":40,"data":{"m":1},"liveId":"7","push":1})"},
      {"/tidal-bayhall/message/interactopen", [&](LUMLiveNetMgr& m) { m.sendInteractOpenMessage("7", data, 40, 1); },
       R"({"curMsgId":40,"data":{"m":1},"liveId":"7","push":1})"},
      {"/tidal-bayhall/message/videoopen", [&](LUMLiveNetMgr& m) { m.sendVideoOpenMessage("7", data, 40, 1); },
       R"({"curMsgId":40,"data":{"m":1},"liveId":"7","push":1})"},
      {"/tidal-bayhall/message/teacherinfo", [&](LUMLiveNetMgr& m) { m.sendTeacherInfoMessage("7", data, 40, 1); },
       R"({"curMsgId":40,"data":{"m":1},"liveId":"7","push":1})"},
      {"/tidal-bayhall/message/video", [](LUMLiveNetMgr& m) { m.sendVideoMessage("7", "v", 40, 1); },
       R"({"curMsgId":40,"data":"v","liveId":"7","push":1})"},
  };
  // The cookie is set once, and every request in the loop must carry it.
  manager_->setCookie("lumuss", kCookie);
  for (const Case& c : cases) {
    c.send(*manager_);
    // Count 1 works because each path appears in only one case.
    const devservice::Request request = waitForRequest(c.path);
    EXPECT_EQ(devservice::checkClassroomRequest(request), "") << c.path;
    EXPECT_EQ(request.cookie("lumuss"), kCookie) << c.path;
    const QJsonObject body = bodyOf(request);
    // Only the caller's keys are compared as text. The common keys are checked one by one below;
    // the time stamp varies, so it is left out.
    EXPECT_EQ(compact(callerKeys(body)), c.keys) << c.path;
    EXPECT_EQ(body.value("vc").toInt(), 34) << c.path;
    EXPECT_EQ(body.value("version").toString(), "27_2.0.6_34") << c.path;
    EXPECT_EQ(body.value("os").toString(), "windows") << c.path;
    EXPECT_EQ(body.value("platformType").toInt(), 2) << c.path;
    EXPECT_EQ(body.value("mac").toString(), ComFunction::macAddress()) << c.path;
  }
}

TEST_F(ClassroomApi, EachRequestsResultArrivesUnderItsId) {
  const struct {
    int id;
    std::function<void(LUMLiveNetMgr&)> send;
  } cases[] = {
      {LUM_HTTP_ID_GET_LIVEINFO, [](LUMLiveNetMgr& m) { m.roomInit(7, 2); }},
      {LUM_HTTP_ID_GET_IMAGEINFO, [](LUMLiveNetMgr& m) { m.getImage(7, 1001, 2); }},
      {LUM_HTTP_ID_GET_UPGRADE, [](LUMLiveNetMgr& m) { m.checkUpgrade(3); }},
      {LUM_HTTP_IMAGE_COLLECTION, [](LUMLiveNetMgr& m) { m.saveStreamPic(7, "p"); }},
      {LUM_HTTP_ID_STUDENTINFO, [](LUMLiveNetMgr& m) { m.getStudentInfo(); }},
      {LUM_HTTP_ID_USER_JOINORLEAVE_ROOM, [](LUMLiveNetMgr& m) { m.streamService(2, 1, 0, 5, 7, 1001); }},
      {LUM_HTTP_ID_GET_MEDIAMESSAGE, [](LUMLiveNetMgr& m) { m.getMediaPlayback(7, 1001, 40); }},
      {LUM_HTTP_CONNECTMIC_CALLBACK, [](LUMLiveNetMgr& m) { m.connectMicBack(7, 1, 3); }},
      {LUM_HTTP_ID_USER_OVERCONNECTMIC, [](LUMLiveNetMgr& m) { m.connectMic(1001, 7); }},
      {LUM_HTTP_ID_CHECK_CONNECTMICSTATE, [](LUMLiveNetMgr& m) { m.checkConnectMicState(7); }},
      {LUM_HTTP_ID_SIMPLE_REQUEST, [](LUMLiveNetMgr& m) { m.leaveRoom(7, 2); }},
  };
  // Each case registers a fresh observer for its own id only, so a result filed under another id
  // leaves it empty.
  for (const auto& c : cases) {
    Observer observer;
    CNotificationCenter::instance()->addObserver(c.id, &observer);
    c.send(*manager_);
    // EXPECT, not ASSERT, so one missing result is reported and the loop goes on; the guard below
    // avoids indexing an empty list.
    EXPECT_TRUE(processEventsUntil([&] { return !observer.received.empty(); })) << c.id;
    if (!observer.received.empty()) {
      EXPECT_EQ(observer.received[0].ret, 0) << c.id;
    }
  }
}

// Setting "a" and then "b" leaves "b" in the table, but requests keep sending "a" until
// `clearCookies`. After clearing, nothing is sent, and the next cookie set is the one used.
TEST_F(ClassroomApi, RequestsKeepTheFirstCookieUntilTheTableIsCleared) {
  const char* path = "/tidal-bayhall/student/studentinfo";
  manager_->setCookie("lumuss", "a");
  manager_->setCookie("lumuss", "b");
  EXPECT_EQ(manager_->getCookies().value("lumuss"), "b");
  manager_->getStudentInfo();
  // Counts 1, 2 and 3 pick the nth request to the same path, one per step.
  EXPECT_EQ(waitForRequest(path, 1).cookie("lumuss"), "a");

  manager_->clearCookies();
  EXPECT_TRUE(manager_->getCookies().isEmpty());
  manager_->getStudentInfo();
  EXPECT_EQ(waitForRequest(path, 2).cookie("lumuss"), "");

  manager_->setCookie("lumuss", "b");
  manager_->getStudentInfo();
  EXPECT_EQ(waitForRequest(path, 3).cookie("lumuss"), "b");
  EXPECT_EQ(devservice::checkClassroomRequest(waitForRequest(path, 3)), "");
}

// The reply carries a token and a channel key. Both, and the request's cookie, must be masked in
// every log line, while an ordinary value like "r7" stays readable.
TEST_F(ClassroomApi, LoggedRepliesShowNoSecrets) {
  api_->setReply(kAttendPath, {0, "", R"({"token":"rtc-token-0123456789abcdef","channelKey":"channel-key-0123456789","room":"r7"})"});
  CNotificationCenter::instance()->addObserver(LUM_HTTP_ID_ATTEND_ROOM, &observer_);
  MessageCapture capture;
  manager_->setCookie("lumuss", kCookie);

  manager_->attendRoom(123, 2, 5);

  ASSERT_TRUE(processEventsUntil([&] { return !observer_.received.empty(); }));
  EXPECT_TRUE(observer_.received[0].value.contains("rtc-token-0123456789abcdef"));  // the caller gets it whole
  // The reply line is the last HttpLogging line with " url:" in it.
  QString replyLine;
  for (const QString& line : MessageCapture::messages()) {
    if (line.contains("[ HTTP ][ HttpLogging ]") && line.contains(" url:")) replyLine = line;
  }
  ASSERT_FALSE(replyLine.isEmpty());
  EXPECT_TRUE(replyLine.contains("r7"));
  for (const QString& line : MessageCapture::messages()) {
    for (const char* secret : {"rtc-token-0123456789abcdef", "channel-key-0123456789", kCookie}) {
      EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
  }
}

// A reply that carries its data as JSON text in a string shows its token masked in the request's log line
// whether the string closes or the reply ends inside it (a malformed reply the caller gets -2 for), and so
// does a reply cut inside a secret's own string or inside a URL before its '@'. The line keeps its own
// ", times:N": the body is masked on its own before the line is put together. Before, the token of the
// string that never closed stood in the line as sent; later the whole line was masked once more, and a
// string cut short ran on into ", times:N", which was masked with it.
TEST_F(ClassroomApi, ATokenInAReplysStringIsMaskedAlsoWhereTheStringNeverCloses) {
  // Masking keeps the first four characters and replaces the rest with four asterisks, so this
  // 24-character secret shows as "RtcT****" in every case's `shown`.
  const std::string secret = "RtcT0kenSecret0123456789";
  const struct {
    const char* name;
    std::string body;
    int ret;
    std::string shown;  // the body as the line shows it
  } cases[] = {
      {"closed", R"({"errNo":0,"data":"{\"token\":\")" + secret + R"(\"}"})", 0,
       R"({"errNo":0,"data":"{\"token\":\"RtcT****\"}"})"},
      {"never closed", R"({"errNo":0,"data":"{\"token\":\")" + secret, -2,
       R"({"errNo":0,"data":"{\"token\":\"RtcT****)"},
      {"cut inside a member's string", R"({"errNo":0,"data":{"token":")" + secret, -2,
       R"({"errNo":0,"data":{"token":"RtcT****)"},
      {"cut inside a carried pair's quoted value", R"({"errNo":0,"data":"sign=\")" + secret, -2,
       R"({"errNo":0,"data":"sign=\"RtcT****)"},
      {"cut before a URL's at sign", R"({"errNo":0,"data":{"url":"https://alice:)" + secret, -2,
       R"({"errNo":0,"data":{"url":"https://alice:RtcT****)"},
  };
  // Each case installs its own raw reply for the attend path and sends one attend request with a
  // fresh observer and capture.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.respond("POST", kAttendPath, Response::json(c.body));
    Observer observer;
    CNotificationCenter::instance()->addObserver(LUM_HTTP_ID_ATTEND_ROOM, &observer);
    MessageCapture capture;
    manager_->attendRoom(123, 2, 5);
    ASSERT_TRUE(processEventsUntil([&] { return !observer.received.empty(); }));
    // The observer is unregistered before it goes out of scope at the end of the iteration.
    CNotificationCenter::instance()->removeObserver(&observer);
    EXPECT_EQ(observer.received[0].ret, c.ret);
    QString replyLine;
    for (const QString& line : MessageCapture::messages()) {
      if (line.contains("[ HTTP ][ HttpLogging ]") && line.contains(" url:")) replyLine = line;
    }
    // The masked body must sit directly between ", ret:" and ", times:", followed by a digit. That
    // proves a string cut short did not swallow the line's own suffix into the masked span.
    const QString shownThenTime = QString::fromStdString(", ret:" + c.shown + ", times:");
    const int at = replyLine.indexOf(shownThenTime);
    EXPECT_GE(at, 0) << replyLine.toStdString();
    if (at >= 0) {
      const int time = at + shownThenTime.size();
      EXPECT_TRUE(time < replyLine.size() && replyLine[time].isDigit()) << replyLine.toStdString();
    }
    // "0kenSecret" lies past the four kept characters, so it appears only where the secret went
    // unmasked.
    for (const QString& line : MessageCapture::messages()) EXPECT_FALSE(line.contains("0kenSecret")) << line.toStdString();
  }
}

// `HttpLogging` is called directly with 5000 'a's. The line must hold exactly 4095 of them: a run
// of 4095 is present, and a run of 4096 is not.
TEST_F(ClassroomApi, AdapterLogLinesAreCutAt4095Characters) {
  MessageCapture capture;
  const std::string longText(5000, 'a');
  manager_->messageAdapter()->HttpLogging(0, "%s", longText.c_str());
  QString line;
  for (const QString& message : MessageCapture::messages()) {
    if (message.contains("[ HTTP ][ HttpLogging ]") && message.contains("aaaa")) line = message;
  }
  EXPECT_TRUE(line.contains(QString(4095, 'a')));
  EXPECT_FALSE(line.contains(QString(4096, 'a')));
}

// A reply's line is put together from masked texts before the adapter cuts it at 4,095 bytes: a URL
// whose password the cut falls inside shows no more of it than a masked one.
TEST_F(ClassroomApi, AdapterLogLinesAreMaskedBeforeTheyAreCut) {
  const std::string password = "SECRETPASSWORD0123456789";
  const std::string lineStart = "LUM_HTTP_ID_ATTEND_ROOM url:" + server_.baseUrl() + kAttendPath + ", ret:";
  const std::string bodyStart = R"({"errNo":0,"data":{"pad":")";
  const std::string beforePassword = R"(","url":"https://user:)";
  // Padding places the password so that the raw line reaches 4095 characters 10 characters into
  // it, which the assertion below checks.
  const size_t padding = 4095 - 10 - lineStart.size() - bodyStart.size() - beforePassword.size();
  const std::string body = bodyStart + std::string(padding, 'a') + beforePassword + password + R"(@h/"}})";
  // For example, if the cut came before masking, the line would end with "SECRETPASS". After
  // masking, the password is the 8 characters "SECR****", so the masked line reaches 4093 there
  // and "@h" fills it to exactly 4095.
  ASSERT_EQ(lineStart.size() + body.find(password) + 10, 4095u);
  server_.respond("POST", kAttendPath, Response::json(body));
  CNotificationCenter::instance()->addObserver(LUM_HTTP_ID_ATTEND_ROOM, &observer_);
  MessageCapture capture;

  manager_->attendRoom(123, 2, 5);

  ASSERT_TRUE(processEventsUntil([&] { return !observer_.received.empty(); }));
  QString line;
  for (const QString& message : MessageCapture::messages()) {
    if (message.contains("[ HTTP ][ HttpLogging ]") && message.contains("aaaa")) line = message;
  }
  // The masked text plus "@h" fits the limit exactly, so the "/" after it is what the cut removes.
  EXPECT_TRUE(line.contains(R"("url":"https://user:SECR****@h)")) << line.toStdString().substr(4000);
  // "SECRE" would appear only if the line had been cut before it was masked.
  EXPECT_FALSE(line.contains("SECRE")) << line.toStdString().substr(4000);
  EXPECT_TRUE(line.contains(QString::fromStdString(lineStart)));
  EXPECT_TRUE(line.contains(QString(static_cast<int>(padding), 'a')));
  // The suffix ", times:" lies beyond 4095 characters, so it is cut off.
  EXPECT_FALSE(line.contains(", times:"));
}

// A download and then an upload of the same file, each reporting started and finished events under
// its own id on the GUI thread.
TEST_F(ClassroomApi, DownloadsAndUploadsReportUnderTheirIds) {
  server_.respond("GET", "/files/page.zip", Response::text("zip bytes", "application/zip"));
  server_.respond("POST", "/files/upload", Response::json(R"({"errNo":0})"));
  CNotificationCenter::instance()->addObserver(LUM_HTTP_ID_DOWNLOAD, &observer_);
  CNotificationCenter::instance()->addObserver(LUM_HTTP_ID_UPLOAD, &other_);
  QTemporaryDir folder;
  // The test never makes the "courseware" subfolder, so the download must create it to save the
  // file.
  const QString target = folder.filePath("courseware/page.zip");
  // A transfer is finished when its latest notification's JSON "event" is "finished". The first
  // notification is expected to be "started".
  auto finished = [](const Observer& o) {
    return !o.received.empty() && QJsonDocument::fromJson(o.received.back().value.toUtf8())
                                          .object()
                                          .value("event")
                                          .toString() == "finished";
  };

  const QString downloadTask = manager_->startDownload(QString::fromStdString(server_.baseUrl()) + "/files/page.zip",
                                                       target, QVariantMap());
  EXPECT_NE(downloadTask, "0");
  ASSERT_TRUE(processEventsUntil([&] { return finished(observer_); }));
  QFile saved(target);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), "zip bytes");
  EXPECT_EQ(QJsonDocument::fromJson(observer_.received.front().value.toUtf8()).object().value("event").toString(),
            "started");
  EXPECT_TRUE(observer_.received.front().onGuiThread);

  // Upload options carry a cookie map and a header map, and both must arrive on the upload
  // request.
  const QVariantMap options{{"cookie", QVariantMap{{"lumuss", "c"}}}, {"header", QVariantMap{{"X-Lesson", "123"}}}};
  const QString uploadTask =
      manager_->startUpload(QString::fromStdString(server_.baseUrl()) + "/files/upload", target, options);
  EXPECT_NE(uploadTask, "0");
  ASSERT_TRUE(processEventsUntil([&] { return finished(other_); }));
  const devservice::Request upload = waitForRequest("/files/upload");
  EXPECT_EQ(upload.cookie("lumuss"), "c");
  EXPECT_EQ(upload.header("X-Lesson"), "123");
  // The file must go as a single multipart part holding the downloaded bytes.
  ASSERT_EQ(upload.parts.size(), 1u);
  EXPECT_EQ(upload.parts[0].content, "zip bytes");

  // Options that are not an object start nothing; task ids that are no number stop task 0, which is none.
  EXPECT_EQ(manager_->startUpload(QString::fromStdString(server_.baseUrl()) + "/files/upload", target,
                                  QVariantMap{{"cookie", 5}}),
            "0");
  EXPECT_EQ(manager_->stopDownload("abc"), -1);
  EXPECT_EQ(manager_->stopUpload(""), -1);
}

// Two attend requests are held unanswered by the server while their manager, a separate instance
// from the shared one, is destroyed.
TEST_F(ClassroomApi, AnswersAfterTheManagerIsGoneReachNothing) {
  server_.respond("", kAttendPath, [] {
    Response stalled;
    stalled.stall = true;
    return stalled;
  }());
  CNotificationCenter::instance()->addObserver(LUM_HTTP_ID_ATTEND_ROOM, &observer_);
  MessageCapture capture;
  auto manager = std::make_unique<LUMLiveNetMgr>();
  manager->setAppHost(QString::fromStdString(server_.baseUrl()));
  manager->attendRoom(123, 2, 5);
  manager->attendRoom(124, 2, 5);
  // Waiting for both requests makes sure both are in flight before the manager goes.
  waitForRequest(kAttendPath, 2);

  manager.reset();
  // The first answer fails as the service drops its connection; stopping the core ends the other one and
  // waits until the core has made both final calls into what httpagent was given.
  server_.releaseStalls();
  HttpAgent::Uninitialize();

  // One pass of the event loop delivers anything queued. Neither a result nor a reply log line may
  // appear.
  QCoreApplication::processEvents();
  EXPECT_TRUE(observer_.received.empty());
  EXPECT_FALSE(MessageCapture::saw("[ HTTP ][ HttpLogging ]"));

  // The core starts again for the next manager.
  CNotificationCenter::instance()->addObserver(LUM_HTTP_ID_STUDENTINFO, &other_);
  manager_->getStudentInfo();
  // The shared manager must work again after `HttpAgent::Uninitialize`.
  EXPECT_TRUE(processEventsUntil([&] { return !other_.received.empty(); }));
}

TEST_F(ClassroomApi, AClassroomThatEndsWithARequestOnItsWayExitsCleanly) {
  server_.respond("", kAttendPath, [] {
    Response stalled;
    stalled.stall = true;
    return stalled;
  }());
  // The child ends a classroom with a stalled request in flight, once for each teardown order. It
  // must finish with exit code 0 and print "answered 0".
  for (const char* order : {"manager-first", "core-first"}) {
    const lumtest::ChildRun run = lumtest::runChild(lumtest::binaryDir() + "/lum_classroom_exit_child",
                                                    {server_.baseUrl(), order});
    EXPECT_TRUE(run.finished) << order;
    EXPECT_EQ(run.exitCode, 0) << order << "\n" << run.output;
    EXPECT_NE(run.output.find("answered 0"), std::string::npos) << order << "\n" << run.output;
  }
}

// --- The log-upload program.

class LogShipStart : public ClassroomApi {
 protected:
  // The probe program writes what it received to the file named in LUM_LOGSHIP_PROBE_RECORD. The
  // variable is set here and removed in TearDown.
  void SetUp() override {
    ClassroomApi::SetUp();
    record_ = folder_.filePath("record.json");
    qputenv("LUM_LOGSHIP_PROBE_RECORD", record_.toUtf8());
  }
  void TearDown() override {
    qunsetenv("LUM_LOGSHIP_PROBE_RECORD");
    ClassroomApi::TearDown();
  }

  // What the stand-in program recorded; empty when it never wrote.
  QJsonObject recorded() {
    // Returns an empty object when the record file never appears within the wait.
    if (!processEventsUntil([&] { return QFileInfo::exists(record_); })) return QJsonObject();
    QFile file(record_);
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object();
  }

  QTemporaryDir folder_;
  QString record_;
  const QString probe_ = QString::fromStdString(lumtest::binaryDir() + "/lum_logship_probe");
};

TEST_F(LogShipStart, TheCookieTravelsInTheEnvironmentAndTheDataFolderLast) {
  // While this process holds a file open, the child must still report only the three standard
  // streams, all on /dev/null.
  lumtest::HeldAcrossExec held(lumtest::tempHome() + "/held-by-the-classroom.txt");
  ASSERT_TRUE(held.held());
  manager_->setCookie("lumuss", kCookie);
  const QString dataFolder = XGlobalData::appDataPath();
  // The command is built for LogShipService, but the probe is started with its arguments and
  // environment in its place.
  const LUMLiveNetMgr::LogShipCommand command = manager_->logShipCommand(1001, 123, dataFolder);
  EXPECT_EQ(command.program, QCoreApplication::applicationDirPath() + "/LogShipService");
  MessageCapture capture;

  manager_->uploadLogs(probe_, command.arguments, command.environment);

  const QJsonObject record = recorded();
  // The expected arguments are an empty first argument, the uid, the server's base URL, the live
  // id and, last, the data folder.
  const QJsonArray expected{"", "1001", QString::fromStdString(server_.baseUrl()), "123", dataFolder};
  EXPECT_EQ(record.value("arguments").toArray(), expected);
  EXPECT_EQ(record.value("cookie").toString(), kCookie);
  // None of the classroom's descriptors: the standard streams, on /dev/null.
  EXPECT_EQ(QJsonDocument(record.value("descriptors").toObject()).toJson(QJsonDocument::Compact).toStdString(),
            R"({"0":"/dev/null","1":"/dev/null","2":"/dev/null"})");
  // LogShipService uploads the folder "logs//" below its last argument: the classroom's log folder.
  EXPECT_EQ(QDir::cleanPath(expected.last().toString() + "logs//"), QDir::cleanPath(XGlobalData::logsPath()));
  EXPECT_TRUE(MessageCapture::saw("[ LUMLiveNetMgr ][ Upload Log ]"));
  EXPECT_TRUE(MessageCapture::saw("start upload  logs success"));
  EXPECT_FALSE(MessageCapture::saw(kCookie));
}

// A data folder with or without a trailing slash becomes an argument ending in exactly one slash.
TEST_F(LogShipStart, TheDataFolderArgumentEndsInOneSlash) {
  const struct {
    QString given;
    QString argument;
  } cases[] = {{"/data/DTClass/", "/data/DTClass/"}, {"/data/DTClass", "/data/DTClass/"}};
  for (const auto& c : cases) EXPECT_EQ(manager_->logShipCommand(1, 2, c.given).arguments.last(), c.argument);
  // `SetUp` cleared the cookies, so LOGSHIP_LUMUSS is present but empty. The "absent" default
  // shows the key still exists.
  EXPECT_EQ(manager_->logShipCommand(1, 2, "/d/").environment.value("LOGSHIP_LUMUSS", "absent"), "");
}

TEST_F(LogShipStart, AProgramThatCannotStartIsLogged) {
  MessageCapture capture;
  // The environment argument is left out, and the program path does not exist.
  manager_->uploadLogs(folder_.filePath("missing/LogShipService"), {"", "1", "h", "2", "/d/"});
  // Error 0 is `QProcess::FailedToStart`.
  EXPECT_TRUE(MessageCapture::saw("start upload logs false, ProcessError: 0"));
}

}  // namespace
