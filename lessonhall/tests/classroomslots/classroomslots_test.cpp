// The classroom window's slots for the RTC engine, its devices and the courseware page's sound requests,
// and its once-a-second work: keep-awake, the status report at the local service, the bean refresh, the
// connect-mic check and the debug overlay.
#include "effectrecording.h"
#include "launcherwindow.h"
#include "recordingroom.h"
#include "trackingend.h"

#include "cagoracameradevices.h"
#include "comfunction.h"
#include "devservice/classroomapi.h"
#include "devservice/server.h"
#include "eventloopwait.h"
#include "geosobserverscheduler.h"
#include "launcherreports.h"
#include "lumlivenetmgr.h"
#include "messagecapture.h"
#include "xglobaldata.h"

#include "platform/outsidejson.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using lumtest::processEventsUntil;

namespace {

// The tracking logger the classroom window starts ends with the cases, while the home is there.
[[maybe_unused]] const bool kTrackingEnds = lumtest::endTrackingWithTheCases();

constexpr quint64 kOwnUid = 7001;

// The window whose keep-awake step records the tick it ran on.
class TickRoom : public FacadeRoom {
 public:
  using FacadeRoom::FacadeRoom;
  QList<int> awake;

 protected:
  void keepAwake() override { awake << tickCount(); }
};

class ClassroomSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    api_ = devservice::installClassroomApi(server_);
    server_.start();
    useLaunchDocument(3, "");
  }
  void TearDown() override { QApplication::closeAllWindows(); }

  void useLaunchDocument(int connectMicPeriod, const QString& extra) {
    XGlobalData::instance()->iniLiveRoomData(
        QString(R"({"apphost":"%1","lumuss":"cookie","liveInfo":{"liveId":2002,"courseId":88,"smallStreamId":31,)"
                R"("noticeTimeInterval":10,"cMRTime":%4},"curUserInfo":{"userUid":%2},)"
                R"("sdk":{"sdkType":1,"duplexMode":1,"appId":"0123456789abcdef0123456789abcdef"}%3})")
            .arg(QString::fromStdString(server_.baseUrl()))
            .arg(kOwnUid)
            .arg(extra)
            .arg(connectMicPeriod));
    XGlobalData::instance()->resetConnectMicInfo();
  }

  devservice::Server server_;
  std::shared_ptr<devservice::ClassroomApi> api_;
};

TEST_F(ClassroomSlots, ThePagesSoundRequestsReachTheEngineWithTheirDefaults) {
  EffectFacade facade;
  facade.create(1, "0123456789abcdef0123456789abcdef", "");
  ASSERT_NE(facade.made, nullptr);
  FacadeRoom room(&facade);
  struct Case {
    const char* request;
    const char* expected;  // "" : nothing reaches the engine
  } cases[] = {
      {R"({"filePath":"/s/a.mp3","soundId":1,"pitch":0,"gain":0,"publish":0})", "playEffect 1 /s/a.mp3 0 1 0 100 0"},
      {R"({"filePath":"/s/a.mp3","soundId":2,"publish":2})", "playEffect 2 /s/a.mp3 0 1 0 100 1"},
      {R"({"filePath":"/s/a.mp3","soundId":3,"loopCount":3,"pitch":2,"pan":1,"gain":40})", "playEffect 3 /s/a.mp3 3 2 1 40 0"},
      {R"({"filePath":"/s/课件.mp3"})", "playEffect 0 /s/课件.mp3 0 1 0 100 0"},
      {R"({"filePath":"","soundId":5})", ""},
      {R"({"soundId":6})", ""},
  };
  for (const Case& c : cases) {
    facade.made->calls.clear();
    lumtest::MessageCapture capture;
    room.slotRqRoomPlayEffect(QJsonDocument::fromJson(QByteArray(c.request)).object().toVariantMap());
    if (*c.expected) {
      EXPECT_EQ(facade.made->calls, QStringList{QString::fromUtf8(c.expected)}) << c.request;
    } else {
      EXPECT_TRUE(facade.made->calls.isEmpty()) << c.request;
      EXPECT_EQ(capture.messages().filter("ERROR::filePath is empty!").size(), 1) << c.request;
    }
  }
}

TEST_F(ClassroomSlots, TheEffectsEndAndAFailedPlayJoinsTheUserAgainLater) {
  EffectFacade facade;
  FacadeRoom room(&facade);
  lumtest::MessageCapture capture;
  // Without the page the end of an effect is only logged.
  eosPublish("onAudioEffectFinished", {7});
  ASSERT_TRUE(processEventsUntil([] { return lumtest::MessageCapture::messages().filter("onAudioEffectFinished 7").size() == 1; }));

  // A user whose stream failed to play is joined again, 5000 ms later.
  room.onPlayFaild({uint(9001)});
  EXPECT_TRUE(capture.messages().filter("onUserJoined 9001").isEmpty());
  ASSERT_TRUE(processEventsUntil([] { return !lumtest::MessageCapture::messages().filter("onUserJoined 9001").isEmpty(); }));
}

TEST_F(ClassroomSlots, SdkErrorsReportTheStartFailureAndCloseTheRoom) {
  LauncherWindow launcher;
  ASSERT_TRUE(launcher.waitUntilListening());
  EffectFacade facade;
  struct Case {
    unsigned code;
    QList<QByteArray> reports;
  } cases[] = {
      {18, {}},
      {17, {launcherreports::initError(QString::fromUtf8("教室初始化失败，请重试！"), 101), launcherreports::roomExit()}},
      {109, {launcherreports::initError(QString::fromUtf8("教室初始化失败，请联系教务！"), 102), launcherreports::roomExit()}},
  };
  int before = 0;
  for (const Case& c : cases) {
    FacadeRoom room(&facade);
    room.show();
    eosPublish("onError", {c.code, QString("engine error")});
    QList<QByteArray> expected = launcher.reports().mid(0, before);
    for (const QByteArray& report : c.reports) expected << LauncherWindow::line(report);
    if (!c.reports.isEmpty()) {
      ASSERT_TRUE(launcher.waitFor(LauncherWindow::line(c.reports.last()))) << c.code;
      ASSERT_TRUE(processEventsUntil([&] { return launcher.reports().size() == expected.size(); })) << c.code;
      EXPECT_FALSE(room.isVisible()) << c.code;
    } else {
      // Any report would have been sent before the slot returned; the next case sees it in the list.
      EXPECT_TRUE(room.isVisible());
    }
    EXPECT_EQ(launcher.reports(), expected) << c.code;
    before = launcher.reports().size();
  }
}

TEST_F(ClassroomSlots, DeviceStatesShowTheirToastsAndAnUnpluggedCameraInUseGivesWayToTheOther) {
  XMeidaFactory facade;
  FacadeRoom room(&facade);
  room.initMediaSdk();
  CAgoraCameraDevices* cameras = room.cameraDevices();
  ASSERT_NE(cameras, nullptr);
  ASSERT_EQ(cameras->deviceCount(), 2);

  lumtest::MessageCapture capture;
  room.onVideoDeviceStateChanged({"sim-camera-9", 3, 2});
  room.onAudioDeviceStateChanged({"sim-microphone", 1, 8});
  room.onAudioDeviceStateChanged({"sim-microphone", 1, 4});
  room.onAudioDeviceStateChanged({"sim-microphone", 1});
  const QStringList toasts = capture.messages().filter("[ XDTClassRoom ][ showToast ]");
  ASSERT_EQ(toasts.size(), 2) << toasts.join("\n").toStdString();
  EXPECT_TRUE(toasts[0].contains(QString::fromUtf8("摄像头被禁用，请开启使用后重启直播间")));
  EXPECT_TRUE(toasts[1].contains(QString::fromUtf8("麦克风已切换，请检查设备是否正常")));

  struct Case {
    QVariantList event;
    const char* current;
  } cases[] = {
      {{"sim-camera-1", 3, 8}, "sim-camera-2"},  // the camera in use is gone: the other one
      {{"sim-camera-2", 3, 8}, "sim-camera-1"},  // another camera: no change
      {{"sim-camera-1", 3, 1}, "sim-camera-1"},  // active again: no change
      {{"sim-camera-1", 2, 8}, "sim-camera-1"},  // not a capture device: no change
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(cameras->setCurDevice("sim-camera-1"));
    room.onVideoDeviceStateChanged(c.event);
    EXPECT_EQ(cameras->curDevice(), QString(c.current)) << c.event[0].toString().toStdString() << c.event[2].toInt();
  }
}

TEST_F(ClassroomSlots, TheTicksKeepAwakeReportRefreshTheBeansAndCheckTheOwnConnectMic) {
  EffectFacade facade;
  TickRoom room(&facade);
  XGlobalData* data = XGlobalData::instance();
  data->setConnectMicState(1, 4);
  data->getConnectMicInfo().peer.uid = kOwnUid;
  for (int tick = 1; tick <= 9; ++tick) room.onGlobalTimeout();
  data->resetConnectMicInfo();
  for (int tick = 10; tick <= 300; ++tick) room.onGlobalTimeout();

  EXPECT_EQ(room.awake.mid(0, 3), (QList<int>{5, 10, 15}));
  EXPECT_EQ(room.awake.size(), 60);
  // Reports on ticks 10, 20, ... 300; one bean refresh on 300; the connect-mic check on 3, 6, 9 while the
  // own connect-mic was up.
  ASSERT_TRUE(server_.waitForRequests("/tidal-bayhall/room/addnotice", 30, std::chrono::seconds(30)));
  ASSERT_TRUE(server_.waitForRequests("/tidal-bayhall/room/getgroupbeannum", 1, std::chrono::seconds(30)));
  ASSERT_TRUE(server_.waitForRequests("/tidal-bayhall/room/connectmicinfo", 3, std::chrono::seconds(30)));
  // A marker request sent after all of them: once it is in, nothing else of the ticks is on its way.
  LUMLiveNetMgr::instance()->leaveRoom(2002, 2);
  ASSERT_TRUE(server_.waitForRequests("/tidal-bayhall/room/leaveroom", 1, std::chrono::seconds(30)));
  EXPECT_EQ(server_.requests("/tidal-bayhall/room/addnotice").size(), 30u);
  EXPECT_EQ(server_.requests("/tidal-bayhall/room/getgroupbeannum").size(), 1u);
  EXPECT_EQ(server_.requests("/tidal-bayhall/room/connectmicinfo").size(), 3u);
  EXPECT_EQ(room.debugOverlay(), nullptr);

  const QJsonObject body =
      platform::readOutsideJson(QByteArray::fromStdString(server_.requests("/tidal-bayhall/room/addnotice").front().body)).object();
  EXPECT_EQ(body.value("type").toInt(), 4);
  EXPECT_EQ(body.value("role").toInt(), 2);
  EXPECT_EQ(body.value("liveId").toInt(), 2002);
  EXPECT_EQ(body.value("systemVersion").toString(), ComFunction::systemVersion());
  const QJsonObject report = platform::readOutsideJson(body.value("report").toString().toUtf8()).object();
  EXPECT_EQ(report.keys(), (QStringList{"cpuUsed", "memUsed", "networkType", "scsNetworkDelay", "streamNetworkDelay"}));
  EXPECT_EQ(report.value("streamNetworkDelay").toInt(), 99);
  EXPECT_EQ(report.value("scsNetworkDelay").toInt(), data->scsQualityLevel);
  EXPECT_EQ(report.value("networkType").toInt(), ComFunction::networkType());
  EXPECT_GE(report.value("memUsed").toInt(), 0);
  EXPECT_LE(report.value("memUsed").toInt(), 100);
}

TEST_F(ClassroomSlots, AZeroConnectMicPeriodSkipsTheCheck) {
  useLaunchDocument(0, R"(,"isDebug":0)");
  XGlobalData* data = XGlobalData::instance();
  data->setConnectMicState(1, 4);
  data->getConnectMicInfo().peer.uid = kOwnUid;
  EffectFacade facade;
  TickRoom room(&facade);
  for (int tick = 1; tick <= 10; ++tick) room.onGlobalTimeout();
  ASSERT_TRUE(server_.waitForRequests("/tidal-bayhall/room/addnotice", 1, std::chrono::seconds(30)));
  EXPECT_TRUE(server_.requests("/tidal-bayhall/room/connectmicinfo").empty());
}

TEST_F(ClassroomSlots, InDebugModeTheReportIsShownInTheOverlay) {
  useLaunchDocument(3, R"(,"isDebug":1)");
  XGlobalData* data = XGlobalData::instance();
  data->scsConnected = 1;
  EffectFacade facade;
  TickRoom room(&facade);
  room.resize(1366, 768);
  room.show();
  for (int tick = 1; tick <= 10; ++tick) room.onGlobalTimeout();
  QLabel* overlay = room.debugOverlay();
  ASSERT_NE(overlay, nullptr);
  const QStringList lines = overlay->text().split('\n');
  ASSERT_EQ(lines.size(), 11);  // ten lines, each ending in a line feed
  EXPECT_EQ(lines[0], QString::fromUtf8("scs已连接"));
  EXPECT_TRUE(lines[1].startsWith(QString::fromUtf8("CPU利用率: ")));
  EXPECT_EQ(lines[3], QString::fromUtf8("网络延迟：%1ms ").arg(data->scsQualityLevel));
  EXPECT_EQ(lines[7], QString::fromUtf8("当前LiveId：2002 "));
  EXPECT_EQ(lines[8], QString::fromUtf8("当前smallStreamId：31 "));
  EXPECT_EQ(overlay->geometry(), QRect(0, 70, 160, 180));
  EXPECT_TRUE(overlay->isVisible());
  // A picture of the overlay for the record, beside the test program.
  room.setStyleSheet("background: #345");
  const QString folder = QString::fromStdString(lumtest::binaryDir()) + "/screenshots";
  QDir().mkpath(folder);
  EXPECT_TRUE(room.grab(QRect(0, 0, 400, 300)).save(folder + "/classroom-debug-overlay.png"));
  for (int tick = 11; tick <= 20; ++tick) room.onGlobalTimeout();
  EXPECT_EQ(room.debugOverlay(), overlay);
}

}  // namespace
