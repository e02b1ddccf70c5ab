// The classroom window against the local service and a launcher window in another process: the launcher
// reports, class over, the exit boxes, the close sequence with the log upload, the observers, the media
// set-up.
#include "batchfiles.h"
#include "launcherwindow.h"
#include "recordingroom.h"
#include "roomresources.h"
#include "trackingend.h"

#include "agorartc/testing/calllog.h"
#include "cagoracameradevices.h"
#include "cagoramicdevices.h"
#include "cagoraobject.h"
#include "cagoraspeakerdevices.h"
#include "cnotificationcenter.h"
#include "comfunction.h"
#include "devservice/classroomapi.h"
#include "devservice/logupload.h"
#include "devservice/longconnection.h"
#include "devservice/rtcrelay.h"
#include "devservice/server.h"
#include "dotlog.h"
#include "xlogger.h"
#include "geosobserverdispatcher.h"
#include "geosobserverscheduler.h"
#include "launcherreports.h"
#include "loadingdlg.h"
#include "lumlivenetmgr.h"
#include "lumrequestids.h"
#include "messagecapture.h"
#include "screenpixels.h"
#include "xclicks.h"
#include "xglobaldata.h"
#include "xstudenttitlewidget.h"
#include "xstudenttitlewidgetui.h"

#include <widgetkit/ximagebuttons.h>
#include <widgetkit/xmessageboxes.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>
#include <memory>

using lumtest::processEventsUntil;

namespace {

// The tracking logger the classroom window starts ends with the cases, while the home is there.
[[maybe_unused]] const bool kTrackingEnds = lumtest::endTrackingWithTheCases();

// The login cookie the launch document carries as "lumuss". The log-upload service is installed to
// require it, and the close test expects it back as the log header's LUMUSS cookie.
const char kCookie[] = "lumuss-cookie-0123456789abcdef";
// Goes into curUserInfo.userUid, so the connect-mic user, the expected RTC joins and the relay's
// ban all follow it.
constexpr quint64 kOwnUid = 7001;

// Copies the literal byte for byte, so expected report texts compare as raw UTF-8 against the
// builders' output rather than through a QString conversion.
QByteArray utf8(const char* text) { return QByteArray(text); }

// Each test gets its own local service with the classroom API, the log upload, the RTC relay and
// the long connection. The global launch data is rewritten by every SetUp, so no test sees
// another's document.
class ClassroomWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    api_ = devservice::installClassroomApi(server_);
    devservice::LogUploadOptions upload;
    upload.requiredCookie = kCookie;
    devservice::installLogUpload(server_, upload);
    relay_ = devservice::installRtcRelay(server_);
    longConnection_ = devservice::installLongConnection(server_);
    // Started only after all four installs.
    server_.start();
    ::setenv("LUM_RTC_RELAY", devservice::rtcRelayUrl(server_).c_str(), 1);
    // Default document: sdkType 1, two-way. Tests that need another set-up call useLaunchDocument
    // again, which replaces it in the global data.
    useLaunchDocument(1, true);
  }
  void TearDown() override {
    // Closes any room or exit box a test left open before the relay goes away, so nothing carries
    // into the next test's windows.
    QApplication::closeAllWindows();
    relay_->stop();
  }

  // Builds the launch document from the service's base URL, the cookie, liveId 2002, uid 7001, the
  // sdk type and duplexMode 1 or 0. For example, (2, true) gives "sdkType":2,"duplexMode":1. The
  // device text is spliced in unquoted, so it must itself be a JSON object.
  void useLaunchDocument(int sdkType, bool duplex,
                         const QString& device = R"({"AudioId":"speaker-1","MicrophoneId":"mic-1","CaremaName":"cam-1"})") {
    // The first arg fills %1 and %2 together; each later single arg takes the lowest marker left,
    // so %3 to %6 are filled in call order.
    const QString document =
        QString(R"({"apphost":"%1","lumuss":"%2","liveInfo":{"liveId":2002,"courseId":88},)"
                R"("curUserInfo":{"userUid":%3},"sdk":{"sdkType":%4,"duplexMode":%5,"token":"t0ken","appId":"0123456789abcdef0123456789abcdef"},)"
                R"("device":%6})")
            .arg(QString::fromStdString(server_.baseUrl()), kCookie)
            .arg(kOwnUid)
            .arg(sdkType)
            .arg(duplex ? 1 : 0)
            .arg(device);
    // Parsed into the process-wide singleton that every room reads. The connect-mic reset drops
    // state an earlier test or call set, such as the close test's setConnectMicState.
    XGlobalData::instance()->iniLiveRoomData(document);
    XGlobalData::instance()->resetConnectMicInfo();
  }

  // The tracking records written so far, as one text.
  static std::string trackingText() {
    // Buffered records are flushed first; otherwise an event just sent might not be in the files
    // yet, and the before/after difference would miss it.
    dotLogger().flushToFiles();
    std::string text;
    const QString folder = ComFunction::appDataDir() + "GlobalLog";
    // Concatenates every file in the GlobalLog folder, skipping any that fail to open; only counts
    // are taken from it, so file order does not matter.
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
      QFile file(folder + "/" + name);
      if (file.open(QIODevice::ReadOnly)) text += file.readAll().toStdString();
    }
    return text;
  }
  // Overlapping matches count, since the search restarts one character on: "aaa" holds "aa" twice.
  // The tests subtract a count taken before, so records from earlier cases cancel out.
  static int occurrences(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
  }

  devservice::Server server_;
  std::shared_ptr<devservice::ClassroomApi> api_;
  std::shared_ptr<devservice::RtcRelay> relay_;
  std::shared_ptr<devservice::LongConnection> longConnection_;
};

// The device choices the RTC engine took since the last clear.
QStringList deviceChoices() {
  QStringList lines;
  // rfind at position 0 is a prefix test: only calls that begin with "setDevice " are kept, in the
  // order the engine got them.
  for (const std::string& line : agorartc::testing::calls()) {
    if (line.rfind("setDevice ", 0) == 0) lines << QString::fromStdString(line);
  }
  return lines;
}

// Enumerates the engine's cameras afresh on each call and gives -1 if that fails, so a poll
// waiting for 1 or 2 cameras never mistakes a failure for a count.
int simulatedCameras() {
  CAgoraCameraDevices cameras;
  return cameras.create(CAgoraObject::getEngine()) ? cameras.deviceCount() : -1;
}

// The keys come out in byte order: "Type" precedes "errorCode", which precedes "msg", because 'T'
// (0x54) sorts before 'e' and 'm'.
TEST(LauncherReports, TheTextsAreCompactWithSortedKeys) {
  struct Case {
    QByteArray text;
    const char* expected;
  } cases[] = {
      {launcherreports::initSucceed(), "{\"Type\":\"InitSucceed\",\"msg\":\"教室初始化成功！\"}"},
      {launcherreports::initError(QString::fromUtf8("教室初始化失败，请重试！"), 101),
       "{\"Type\":\"InitError\",\"errorCode\":101,\"msg\":\"教室初始化失败，请重试！\"}"},
      {launcherreports::initError(QString::fromUtf8("教室初始化失败，请联系教务！"), 102),
       "{\"Type\":\"InitError\",\"errorCode\":102,\"msg\":\"教室初始化失败，请联系教务！\"}"},
      {launcherreports::reloadClassroom(), "{\"Type\":\"reloadClassroom\"}"},
      {launcherreports::roomExit(), "{\"Type\":\"RoomExit\"}"},
      {launcherreports::backLogin(), "{\"Type\":\"backLogin\",\"msg\":\"返回登陆！\"}"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, utf8(c.expected));
}

// A second InitSucceed adds no report. An init error is followed by RoomExit, which is what the
// wait keys on, and the room hides itself.
TEST_F(ClassroomWindow, TheLauncherGetsOneInitSucceedThenAFailedStartAndTheRoomExit) {
  LauncherWindow launcher;
  ASSERT_TRUE(launcher.waitUntilListening());
  RecordingRoom room;
  room.InitSucceed();
  room.InitSucceed();
  room.reportInitError(QString::fromUtf8("教室初始化失败，请重试！"), 101);
  ASSERT_TRUE(launcher.waitFor(LauncherWindow::line(launcherreports::roomExit())));
  const QList<QByteArray> expected = {LauncherWindow::line(launcherreports::initSucceed()),
                                      LauncherWindow::line(launcherreports::initError(
                                          QString::fromUtf8("教室初始化失败，请重试！"), 101)),
                                      LauncherWindow::line(launcherreports::roomExit())};
  EXPECT_EQ(launcher.reports(), expected);
  // cbData counts UTF-8 bytes: 55 for the InitSucceed text of 39 characters.
  EXPECT_TRUE(expected[0].startsWith("copydata 10000 55 "));
  EXPECT_FALSE(room.isVisible());
}

// Codes 17 and 1004 give error 101 with its text, 109 gives 102 with the other text, and 18 gives
// no report and leaves the room shown. Each reporting case adds exactly two reports, so `seen`
// moves by 2 and indexes that case's pair.
TEST_F(ClassroomWindow, SdkStartErrorsAreReportedAndCloseTheRoomOthersDoNothing) {
  LauncherWindow launcher;
  ASSERT_TRUE(launcher.waitUntilListening());
  struct Case {
    unsigned code;
    int errorCode;  // 0: no report
  } cases[] = {{17, 101}, {1004, 101}, {109, 102}, {18, 0}};
  int seen = 0;
  for (const Case& c : cases) {
    // A fresh room for each case, since a reporting case closes it.
    XDTClassRoom room;
    room.show();
    room.onError({c.code, QString("sdk says no")});
    if (c.errorCode == 0) {
      EXPECT_TRUE(room.isVisible()) << c.code;
      continue;
    }
    const QString text = QString::fromUtf8(c.errorCode == 101 ? "教室初始化失败，请重试！" : "教室初始化失败，请联系教务！");
    // The launcher is another process, so its reports arrive later and are polled for.
    ASSERT_TRUE(processEventsUntil([&] { return launcher.reports().size() >= seen + 2; })) << c.code;
    EXPECT_EQ(launcher.reports()[seen], LauncherWindow::line(launcherreports::initError(text, c.errorCode))) << c.code;
    EXPECT_EQ(launcher.reports()[seen + 1], LauncherWindow::line(launcherreports::roomExit())) << c.code;
    EXPECT_FALSE(room.isVisible());
    seen += 2;
  }
  // Also proves that code 18 sent nothing at all.
  EXPECT_EQ(launcher.reports().size(), seen);
}

TEST_F(ClassroomWindow, WithoutALauncherWindowTheReportIsLoggedAndTheRoomStillCloses) {
  // With no launcher window, each of the two reports (reloadClassroom, then RoomExit) fails its
  // window lookup at least once, but each message is logged exactly once.
  lumtest::MessageCapture capture;
  XDTClassRoom room;
  room.show();
  room.reloadClassroom();
  EXPECT_FALSE(room.isVisible());
  const QStringList lines = capture.messages();
  EXPECT_TRUE(lines.filter("FindWindowW return NULL").size() >= 2);
  EXPECT_TRUE(lines.filter("IsWindow return false").size() >= 2);
  EXPECT_EQ(lines.filter("send sendIPCMsg msg is {\"Type\":\"reloadClassroom\"}").size(), 1);
  EXPECT_EQ(lines.filter("send sendIPCMsg msg is {\"Type\":\"RoomExit\"}").size(), 1);
}

TEST_F(ClassroomWindow, ClosingEndsTheOwnConnectMicLeavesSubThenMainChannelAndTheRoomThenShipsTheLogs) {
  // sdkType 2, with this student as connect-mic user in state (1, 9): the close has a connect-mic
  // of its own to end.
  useLaunchDocument(2, true);
  XUserInfo self;
  self.uid = kOwnUid;
  XGlobalData::instance()->setConnectMicUser(self, 0);
  XGlobalData::instance()->setConnectMicState(1, 9);
  // A daily log file in the logs folder, so the close's log upload has something to ship.
  QDir().mkpath(XGlobalData::logsPath());
  QFile log(XGlobalData::logsPath() + "2026_01_01_liveRoom.log");
  ASSERT_TRUE(log.open(QIODevice::WriteOnly));
  log.write("a day of lessons\n");
  log.close();
  MediaRecordingRoom room;
  room.initMediaSdk();
  ASSERT_NE(room.cameraDevices(), nullptr);
  room.show();
  room.close();

  // After the close the connect-mic info reads type 2, and the room has released all three device
  // objects.
  EXPECT_EQ(XGlobalData::instance()->getConnectMicInfo().connectMicType, 2);
  EXPECT_EQ(room.cameraDevices(), nullptr);
  EXPECT_EQ(room.micDevices(), nullptr);
  EXPECT_EQ(room.speakerDevices(), nullptr);
  // The requests go out one after the other but on their own connections: each is waited for.
  ASSERT_TRUE(server_.waitForRequests("/tidal-bayhall/room/leaveroom", 1, std::chrono::seconds(30)));
  // Two stream-service requests, one per channel: type 2 and then type 1, as the expected list
  // gives them.
  ASSERT_TRUE(server_.waitForRequests("/tidal-bayhall/room/streamservice", 2, std::chrono::seconds(30)));
  ASSERT_TRUE(server_.waitForRequests("/tidal-bayhall/room/connectmic", 1, std::chrono::seconds(30)));
  std::vector<std::string> order;
  for (const devservice::Request& request : server_.requests()) {
    // A body that is not JSON parses to an empty object, whose fields read as 0.
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
    if (request.path == "/tidal-bayhall/room/connectmic") order.push_back("connectmic");
    if (request.path == "/tidal-bayhall/room/streamservice")
      order.push_back(QString("streamservice type %1 action %2 role %3")
                          .arg(body.value("type").toInt())
                          .arg(body.value("action").toInt())
                          .arg(body.value("role").toInt())
                          .toStdString());
    if (request.path == "/tidal-bayhall/room/leaveroom")
      order.push_back(QString("leaveroom role %1").arg(body.value("role").toInt()).toStdString());
  }
  const std::vector<std::string> expected = {"connectmic", "streamservice type 2 action 2 role 2",
                                             "streamservice type 1 action 2 role 2", "leaveroom role 2"};
  // The requests go out in this order; the service may take them in another.
  EXPECT_EQ(std::multiset<std::string>(order.begin(), order.end()),
            std::multiset<std::string>(expected.begin(), expected.end()));
  const QStringList calls = room.facade.made->calls;
  // The recording facade's calls show the sub channel left before the main one.
  EXPECT_LT(calls.indexOf("leaveSubChannel"), calls.indexOf("leaveChannel"));

  // LogShipService got the cookie from its environment: the service's credentials check wants it.
  ASSERT_TRUE(server_.waitForRequests(devservice::kLogReportPath, 1, std::chrono::seconds(60)));
  const auto headers = server_.requests(devservice::kLogHeaderPath);
  ASSERT_FALSE(headers.empty());
  // The header request must carry the cookie under the name LUMUSS, which the upload was installed
  // to require.
  EXPECT_EQ(headers.front().cookie("LUMUSS"), kCookie);
  EXPECT_FALSE(server_.requests(devservice::kLogStoragePath).empty());
}

// Keeps the countdowns' own one-second timers from reaching their countdowns while it lives: the test ticks
// them by hand, and a second can pass between a countdown's start and the test's first tick (the start
// shows the shade over the screen, which takes a while on X11 under the sanitizers).
class HeldCountdownTicks : public QObject {
 public:
  // Filters events for every object in the application. Qt drops the filter on its own when this
  // object is destroyed, so the hold ends with the test's scope.
  HeldCountdownTicks() { QCoreApplication::instance()->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Returning true swallows the event: only timer events of objects named countdownTimer are
    // held, and everything else passes. The test fires timeout itself instead.
    return event->type() == QEvent::Timer && watched->objectName() == QLatin1String("countdownTimer");
  }
};

TEST_F(ClassroomWindow, ClassOverOfThisLessonCountsDownAndClosesOtherLessonsAreIgnored) {
  HeldCountdownTicks held;
  XDTClassRoom room;
  room.show();
  // The countdown's length may come as decimal text as well as a number.
  struct Case {
    const char* value;
    int countdowns;
  } cases[] = {{R"({"liveId":"2003","timeInterval":3})", 0},
               {R"({"liveId":2003,"timeInterval":3})", 0},
               {"", 0},
               {R"({"liveId":2002,"timeInterval":"3"})", 1},
               {R"({"liveId":2002,"timeInterval":3})", 2}};
  for (const Case& c : cases) {
    CNotificationCenter::instance()->notify(LUM_SCS_ID_SEND_CLASSOVER, 0, QString::fromUtf8(c.value));
    // Lets the room handle the notification before its countdowns are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(room.findChildren<loadingDlg*>().size(), c.countdowns) << c.value;
  }
  const QList<loadingDlg*> countdowns = room.findChildren<loadingDlg*>();
  ASSERT_EQ(countdowns.size(), 2);
  for (loadingDlg* each : countdowns) {
    // Both countdowns start at 3, whichever form the length came in.
    EXPECT_EQ(each->face()->text(), QString::fromUtf8("3秒后教室将自动关闭"));
    EXPECT_TRUE(each->countdownTimer()->isActive());
  }
  loadingDlg* countdown = countdowns.front();  // the one whose length came as text
  // Each tick takes one second off, 3 to 2 to 1, and the room stays shown. The third tick reaches
  // zero and closes it.
  for (const char* text : {"2秒后教室将自动关闭", "1秒后教室将自动关闭"}) {
    // Invoking timeout with a direct connection runs the countdown's slot at once, without the
    // timer events the filter holds back.
    ASSERT_TRUE(QMetaObject::invokeMethod(countdown->countdownTimer(), "timeout", Qt::DirectConnection));
    EXPECT_EQ(countdown->face()->text(), QString::fromUtf8(text));
    EXPECT_TRUE(room.isVisible());
  }
  ASSERT_TRUE(QMetaObject::invokeMethod(countdown->countdownTimer(), "timeout", Qt::DirectConnection));
  EXPECT_FALSE(room.isVisible());
}

TEST_F(ClassroomWindow, TheExitBoxesShowTheirTextsAndSendTheirTrackingEvents) {
  struct Case {
    bool classOverTime;
    bool ok;
    const char* text;
    std::vector<const char*> events;
    bool closes;
  } cases[] = {
      {true, true, "真的要退出直播间吗？", {"NB_E18_0_1", "NB_E18_2_2"}, true},
      {true, false, "真的要退出直播间吗？", {"NB_E18_0_1", "NB_E18_1_2"}, false},
      {false, true, "还未下课，确认退出教室？", {"NB_E46_14_2"}, true},
      {false, false, "还未下课，确认退出教室？", {}, false},
  };
  for (const Case& c : cases) {
    const std::string before = trackingText();
    XDTClassRoom room;
    room.show();
    room.onIsCloseRoom(c.classOverTime);
    XMessageBox* box = nullptr;
    // The box has no parent, so it is looked for among the top-level widgets; the last visible one
    // found is taken.
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* candidate = qobject_cast<XMessageBox*>(widget); candidate && candidate->isVisible()) box = candidate;
    ASSERT_NE(box, nullptr);
    QStringList texts;
    for (QObject* child : box->findChildren<QObject*>()) {
      if (auto* label = qobject_cast<QLabel*>(child)) texts << label->text();
      if (auto* button = qobject_cast<QAbstractButton*>(child)) texts << button->text();
    }
    EXPECT_TRUE(texts.contains(QString::fromUtf8(c.text))) << c.text;
    EXPECT_TRUE(texts.contains(QString::fromUtf8("退出教室")));
    EXPECT_TRUE(texts.contains(QString::fromUtf8("继续听课")));
    // The box may delete itself once answered, so the check takes either deleted or hidden.
    QPointer<XMessageBox> guard(box);
    ASSERT_TRUE(QMetaObject::invokeMethod(box, c.ok ? "sigClose" : "sigCancle", Qt::DirectConnection));
    QCoreApplication::processEvents();
    EXPECT_TRUE(!guard || !guard->isVisible()) << c.text;
    EXPECT_EQ(room.isVisible(), !c.closes) << c.text;

    const std::string after = trackingText();
    // Every id is checked in every case, so an id the case does not list must not grow at all.
    for (const char* id : {"NB_E18_0_1", "NB_E18_2_2", "NB_E18_1_2", "NB_E46_14_2"}) {
      const int expected = std::count_if(c.events.begin(), c.events.end(), [&](const char* e) { return qstrcmp(e, id) == 0; });
      EXPECT_EQ(occurrences(after, id) - occurrences(before, id), expected) << c.text << " " << id;
    }
  }
}

// The exit box has no parent widget, and it blocks the whole program until it is answered: on a desktop
// with a window manager, which stacks a new window that is not the active one's under it, it is still
// the classroom's and shows over it (the screen as the X server shows it), where the student can answer.
TEST_F(ClassroomWindow, TheExitBoxShowsOnTheScreenOverTheActiveClassroom) {
  // Reads pixels from a real X server, which only the xcb platform has.
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "reads the screen of a real X server: the program's _xcb run";
  // As the program shows it: frameless over the whole available desktop.
  XDTClassRoom room;
  room.initTitleBar();
  room.show();
  room.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&room));
  // The screen before the box exists is what the box's pixels are told apart from.
  const QImage before = screenpixels::at(QGuiApplication::primaryScreen()->geometry());

  room.onIsCloseRoom(false);
  XMessageBox* box = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* candidate = qobject_cast<XMessageBox*>(widget); candidate && candidate->isVisible()) box = candidate;
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->parentWidget(), nullptr);
  QPointer<XMessageBox> guard(box);
  // Placed by the window system: where it is once it shows.
  ASSERT_TRUE(processEventsUntil([&] { return box->windowHandle() && box->windowHandle()->isVisible(); }));
  screenpixels::Showing shown;
  // Recomputed on each poll: the window manager places the box and may move it, so its position is
  // read again. It compares the box's own rendering with the screen region it covers.
  const auto boxShowsWhole = [&] {
    if (!guard) return false;
    const QPoint at = box->mapToGlobal(QPoint(0, 0));
    shown = screenpixels::showing(box->grab().toImage(), at, before.copy(QRect(at, box->size())));
    return shown.whole();
  };
  EXPECT_TRUE(processEventsUntil(boxShowsWhole, 10000))
      << "the screen shows " << shown.missing << " of the box's " << shown.counted << " pixels otherwise, first "
      << qPrintable(shown.first);
  // The student clicks the classroom beside the box: a manager focuses and raises the window clicked.
  const QPoint beside = box->geometry().bottomRight() + QPoint(40, 40);
  ASSERT_TRUE(room.geometry().contains(beside));
  const QString failure = xclicks::leftClickAt(beside);
  ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);
  // Gives the window manager time to react to the click before the box is looked for again.
  lumtest::settle(300);
  EXPECT_TRUE(processEventsUntil(boxShowsWhole, 10000))
      << "after a click beside it, the screen shows " << shown.missing << " of the box's " << shown.counted
      << " pixels otherwise, first " << qPrintable(shown.first);
  ASSERT_TRUE(guard);
  // Answering the box ends its modal state, so TearDown can close the windows.
  ASSERT_TRUE(QMetaObject::invokeMethod(box, "sigCancle", Qt::DirectConnection));
}

// The bus events whose dispatcher on this thread has a connection to receiver. Taking a connection
// away is how it is found, so this is the last look a test takes at a window.
QStringList subscribedEvents(QObject* receiver, const std::vector<const char*>& events) {
  QStringList found;
  for (const char* event : events) {
    // A missing dispatcher means no subscription. disconnect is true only if a connection to
    // receiver was removed, and the result keeps the order of `events`.
    GEosObserverDispatcher* dispatcher = GEosObserverScheduler::current()->subscriber(event, false);
    if (dispatcher && QObject::disconnect(dispatcher, nullptr, receiver, nullptr)) found << event;
  }
  return found;
}

// In the order subscribedEvents reports them, which the expected lists below follow.
const std::vector<const char*> kWindowEvents = {
    "AudioVolumeIndication", "onAudioDeviceVolumeChanged", "CallBackMediaMessage", "StreamMessageError",
    "MessageChannelReceive", "FirstRemoteVideoDecoded", "UserOffline", "UserJoined", "onError",
    "onAudioDeviceStateChanged", "onVideoDeviceStateChanged", "ssoundResult", "lumEvaluationResult",
    "ssoundVolume", "timeState", "IsShelter", "CtrlAddBean", "onAudioEffectFinished", "upLoadDoat",
    "onPlayFaild", "speechlinkResult", "roomToast", "InteractQueState"};

TEST_F(ClassroomWindow, AfterCloseOnlyTheSpeechVolumeTrackingAndRecognitionEventsStillReachTheWindow) {
  // 38 notification ids; the open room must record each of them once.
  const int ids[] = {30000, 300004, 11018, 300007, 300014, 300009, 300010, 300011, 300013, 11009,
                     11027, 300015, 11033, 300016, 300020, 300022, 300025, 300027, 300026, 300023,
                     300028, 300021, 300024, 300030, 300031, 300032, 300033, 300034, 300035, 300037,
                     399999, 11037, 300038, 300040, 11038, 300041, 11039, 11040};
  {
    RecordingRoom open;
    for (int id : ids) CNotificationCenter::instance()->notify(id, 0, QString());
    // Waits for 38 and then demands exactly 38, so an extra delivery also fails.
    ASSERT_TRUE(processEventsUntil([&] { return open.reached.size() >= 38; }));
    EXPECT_EQ(open.reached.size(), 38);
    QStringList all;
    for (const char* event : kWindowEvents) all << event;
    all.removeAll("InteractQueState");  // the window has no handler for it
    EXPECT_EQ(subscribedEvents(&open, kWindowEvents), all);
  }

  RecordingRoom room;
  room.show();
  room.close();
  for (int id : ids) CNotificationCenter::instance()->notify(id, 0, QString());
  // Several rounds let any queued delivery run before asserting that none reached the closed room.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(room.reached.isEmpty());
  // What still arrives after the close does its work: a tracking event.
  const std::string before = trackingText();
  // The payload is a tracking record, which must appear exactly once more in the files.
  eosPublish("upLoadDoat", {QString("RQ_AFTER_CLOSE")});
  EXPECT_EQ(occurrences(trackingText(), "RQ_AFTER_CLOSE") - occurrences(before, "RQ_AFTER_CLOSE"), 1);
  EXPECT_EQ(subscribedEvents(&room, kWindowEvents), QStringList({"ssoundVolume", "upLoadDoat", "speechlinkResult"}));
}

TEST_F(ClassroomWindow, TheMediaSetUpTurnsTheOwnCameraOffInOneWayLessonsAndNeedsTheLogFolder) {
  struct Case {
    bool duplex;
    bool logFolderUsable;
  } cases[] = {{true, true}, {false, true}, {true, false}};
  for (const Case& c : cases) {
    useLaunchDocument(1, c.duplex);
    const QString logs = XGlobalData::logsPath();
    QDir(logs).removeRecursively();
    if (!c.logFolderUsable) {
      // cleanPath drops the trailing separator, so the file takes exactly the folder's name; the
      // recursive remove first clears a folder already there.
      QFile blocker(QDir::cleanPath(logs));
      ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder goes
    }
    MediaRecordingRoom room;
    room.initMediaSdk();
    const QStringList calls = room.facade.made->calls;
    EXPECT_EQ(calls.contains("enableLocalVideo 0"), !c.duplex);
    EXPECT_TRUE(calls.contains("muteLocalAudioStream 1"));
    EXPECT_TRUE(calls.contains("configureAudio 2"));
    EXPECT_EQ(calls.contains("createDataStream"), c.logFolderUsable);
    EXPECT_EQ(calls.contains("enableAudioVolumeIndication 400 5"), c.logFolderUsable);
    EXPECT_EQ(calls.filter("setLogFile ").size(), c.logFolderUsable ? 1 : 0);
    if (c.logFolderUsable) {
      // The id the data stream call gives is kept both in the room and in the global data.
      EXPECT_EQ(room.dataStreamId(), 5);
      EXPECT_EQ(XGlobalData::instance()->dataStreamId, 5);
      EXPECT_TRUE(calls.filter("setLogFile ").first().endsWith("_mediasdk.log"));
    }
    // Removes the blocking file, if any, so the next case starts without it.
    QFile::remove(QDir::cleanPath(logs));
  }
}

TEST_F(ClassroomWindow, DevicesAreChosenFromTheLaunchDocumentThroughTheRtcEngine) {
  // Camera kinds in the engine's log: 0 camera, 1 microphone, 2 speaker. The camera goes by its name.
  struct Case {
    const char* cameraName;
    bool oneCamera;
    QStringList expected;
  } cases[] = {
      {"Simulated Camera 2", false, {"setDevice 2 sim-speaker", "setDevice 1 sim-microphone", "setDevice 0 sim-camera-2"}},
      {"simulated camera 2", false, {"setDevice 2 sim-speaker", "setDevice 1 sim-microphone"}},
      {"No Such Camera", false, {"setDevice 2 sim-speaker", "setDevice 1 sim-microphone"}},
      {"Simulated Camera 2", true, {"setDevice 2 sim-speaker", "setDevice 1 sim-microphone"}},
  };
  for (const Case& c : cases) {
    useLaunchDocument(1, true,
                      QString(R"({"AudioId":"sim-speaker","MicrophoneId":"sim-microphone","CaremaName":"%1"})")
                          .arg(c.cameraName));
    // Declared outside the room's scope because the room keeps a pointer to it and must not
    // outlive it.
    XMeidaFactory facade;
    {
      FacadeRoom room(&facade);
      room.initMediaSdk();
      ASSERT_NE(CAgoraObject::getEngine(), nullptr);
      ASSERT_NE(room.cameraDevices(), nullptr);
      EXPECT_EQ(room.cameraDevices()->deviceCount(), 2);
      if (c.oneCamera) {
        // The engine hears of an unplugged camera through its channel connection.
        ASSERT_TRUE(facade.joinChannel("devices-2002", kOwnUid, ""));
        ASSERT_TRUE(relay_->waitForJoins(1, std::chrono::seconds(20)));
        ASSERT_TRUE(processEventsUntil([&] {
          // Resent on each poll until a fresh enumeration sees one camera; the room's own list is
          // then rebuilt to see it too.
          relay_->sendDeviceEvent("camera", "sim-camera-2", "unplugged");
          return simulatedCameras() == 1;
        }));
        ASSERT_TRUE(room.cameraDevices()->create(CAgoraObject::getEngine()));
      }
      // Recording starts here, so only the device choices of initDevices are compared.
      agorartc::testing::startRecordingCalls();
      room.initDevices();
      EXPECT_EQ(deviceChoices(), c.expected) << c.cameraName;
      EXPECT_EQ(room.speakerDevices()->curDevice(), "sim-speaker");
      EXPECT_EQ(room.micDevices()->curDevice(), "sim-microphone");
      if (c.oneCamera) {
        ASSERT_TRUE(processEventsUntil([&] {
          // Plugged back in, since the engine's devices outlive the room and the next case expects
          // two cameras.
          relay_->sendDeviceEvent("camera", "sim-camera-2", "plugged");
          return simulatedCameras() == 2;
        }));
      }
    }
  }
}

TEST_F(ClassroomWindow, WithoutAnRtcEngineTheDeviceObjectsExistAndRefuseEveryChoice) {
  // A product without the Agora engine (ZEGO's, or here a recording one).
  useLaunchDocument(2, true, R"({"AudioId":"sim-speaker","MicrophoneId":"sim-microphone","CaremaName":"Simulated Camera 2"})");
  MediaRecordingRoom room;
  room.initMediaSdk();
  ASSERT_NE(room.speakerDevices(), nullptr);
  room.initDevices();
  EXPECT_EQ(room.speakerDevices()->curDevice(), QString());
  EXPECT_EQ(room.cameraDevices()->deviceCount(), 0);
}

TEST_F(ClassroomWindow, TheRoomJoinsItsChannelWithTheFrameObserversRegisteredAndReportsInitSucceedOnce) {
  LauncherWindow launcher;
  ASSERT_TRUE(launcher.waitUntilListening());
  lumtest::MessageCapture capture;
  // One-way lesson; calls are recorded from before initRoom, so the observer registrations and the
  // join are all captured.
  useLaunchDocument(1, false);
  agorartc::testing::startRecordingCalls();
  XMeidaFactory facade;
  FacadeRoom room(&facade);
  room.initRoom();
  ASSERT_NE(room.videoWndMgr(), nullptr);
  ASSERT_TRUE(launcher.waitFor(LauncherWindow::line(launcherreports::initSucceed())));
  ASSERT_TRUE(server_.waitForRequests("/tidal-bayhall/room/attendroom", 1, std::chrono::seconds(30)));

  // One-way lesson: the live channel, no token; the frame observers went to the engine before the join.
  const std::vector<devservice::RtcJoin> joins = relay_->joins();
  ASSERT_EQ(joins.size(), 1u);
  EXPECT_EQ(joins.front().channel, "2002");
  EXPECT_EQ(joins.front().uid, kOwnUid);
  EXPECT_EQ(joins.front().token, "");
  QStringList calls;
  for (const std::string& line : agorartc::testing::calls()) calls << QString::fromStdString(line);
  const int audio = calls.indexOf("registerAudioFrameObserver observer");
  const int video = calls.indexOf("registerVideoFrameObserver observer");
  // The first joinChannel call. The observers' indexes are asserted non-negative, so a missing
  // registration cannot pass as coming before the join.
  const int join = calls.indexOf(QRegularExpression("^joinChannel .*"));
  ASSERT_GE(audio, 0);
  ASSERT_GE(video, 0);
  EXPECT_LT(audio, join);
  EXPECT_LT(video, join);

  // A later join success (the channel is joined again after a connect-mic) reports nothing more.
  eosPublish("JoinChannelSuccess", {QString("2002"), uint(kOwnUid), 0});
  // Two joinChannelSuccess log lines show that the republished event was handled before the
  // reports are compared.
  ASSERT_TRUE(processEventsUntil([&] { return capture.messages().filter("joinChannelSuccess").size() >= 2; }));
  EXPECT_EQ(launcher.reports(), QList<QByteArray>{LauncherWindow::line(launcherreports::initSucceed())});
  EXPECT_EQ(server_.requests("/tidal-bayhall/room/attendroom").size(), 1u);
}

TEST_F(ClassroomWindow, AtItsNarrowestTheWindowKeepsTheTitleBarsButtonsInsideAndStillFitsTheDesktop) {
  useRoomPictures();
  MediaRecordingRoom room;
  // A stand-in for the courseware page at the size the room's set-up gives it: its fixed width is what
  // holds the window's layout wide.
  QSize pageSize(1234, 560);
  // The 1234x560 page is scaled to the largest size that fits the scaled width and height and
  // keeps its ratio; with a factor of 2 on both sides it becomes 2468x1120.
  pageSize.scale(static_cast<int>(ComFunction::scaledWidth(1234)), static_cast<int>(ComFunction::scaledHeight(560)),
                 Qt::KeepAspectRatio);
  auto* container = room.findChild<QWidget*>("docmentWnd");
  auto* page = new QWidget(container);
  page->setFixedSize(pageSize);
  container->layout()->addWidget(page);
  room.initTitleBar();
  room.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&room));

  // As narrow as the window lets itself be made (what a window manager's resizing stops at).
  room.resize(1, room.height());
  ASSERT_TRUE(processEventsUntil([&] { return room.width() == room.minimumWidth(); }))
      << room.width() << " wide, its minimum " << room.minimumWidth();
  const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE(room.minimumWidth(), desktop.width()) << "the window no longer fits the desktop";
  xstudentTitleWidgetUI* bar = room.titleWidget()->ui();
  // At that width all four title-bar buttons must still have a size and lie wholly inside the
  // window.
  for (XBorderImage* button : {bar->barrageButton(), bar->helpButton(), bar->minButton(), bar->closeButton()}) {
    const QRect inWindow(button->mapTo(&room, QPoint(0, 0)), button->size());
    EXPECT_FALSE(button->size().isEmpty()) << button->objectName().toStdString();
    EXPECT_TRUE(room.rect().contains(inWindow))
        << button->objectName().toStdString() << " at " << inWindow.x() << "," << inWindow.y() << " "
        << inWindow.width() << "x" << inWindow.height() << " in a window " << room.width() << " wide";
  }
}

TEST_F(ClassroomWindow, AFailedRtcConnectionWhileTheConnectMicEndsReloadsTheClassroom) {
  LauncherWindow launcher;
  ASSERT_TRUE(launcher.waitUntilListening());
  useLaunchDocument(1, false);
  // One-way lesson with connect-mic state (2, 9), so the failure comes while the connect-mic ends.
  XGlobalData::instance()->setConnectMicState(2, 9);
  XMeidaFactory facade;
  FacadeRoom room(&facade);
  room.initRoom();
  room.show();
  ASSERT_TRUE(launcher.waitFor(LauncherWindow::line(launcherreports::initSucceed())));
  // A ban ends the connection for good: the engine reports it failed.
  ASSERT_EQ(relay_->ban(kOwnUid), 1u);
  ASSERT_TRUE(launcher.waitFor(LauncherWindow::line(launcherreports::roomExit())));
  // The failure asks the launcher to reload the classroom and then reports RoomExit, which is what
  // the wait keyed on.
  const QList<QByteArray> expected = {LauncherWindow::line(launcherreports::initSucceed()),
                                      LauncherWindow::line(launcherreports::reloadClassroom()),
                                      LauncherWindow::line(launcherreports::roomExit())};
  EXPECT_EQ(launcher.reports(), expected);
  EXPECT_FALSE(room.isVisible());
}

}  // namespace
