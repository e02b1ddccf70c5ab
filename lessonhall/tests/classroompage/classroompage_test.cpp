// The classroom window with its courseware page on a real engine and pages from the local service: the
// page in the window's page container at the set-up's size, its first load with the login cookie, the
// page's sound requests reaching the RTC engine through the window, the teacher's signals pushed through
// the long connection reaching the page, the video tiles and the window, the speakers' volumes reaching
// the tiles and the own ones the page, and the speech engines' results reaching the page.
#include "effectrecording.h"
#include "pageroom.h"
#include "recordingroom.h"
#include "seattiles.h"
#include "showntoasts.h"
#include "trackingend.h"

#include "cagengineeventhandler.h"
#include "comfunction.h"
#include "devservice/classroomapi.h"
#include "devservice/coursewarepages.h"
#include "devservice/longconnection.h"
#include "devservice/rtcrelay.h"
#include "devservice/server.h"
#include "devservice/speechrecognizer.h"
#include "eventloopwait.h"
#include "geosobserverscheduler.h"
#include "loadingdlg.h"
#include "lumh5widget.h"
#include "lumlivenetmgr.h"
#include "lumrequestids.h"
#include "lumwebengine.h"
#include "messagecapture.h"
#include "platform/outsidejson.h"
#include "platform/registry.h"
#include "speechlinkhandle.h"
#include "tonepcm.h"
#include "widgetkit/ximagebuttons.h"
#include "xaudioframeobserver.h"
#include "xglobaldata.h"
#include "xmeidafactory.h"
#include "xssound.h"
#include "xtoastloading.h"
#include "xvideownd.h"
#include "xvideowndmgr.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <cstdlib>
#include <memory>

namespace {

// The tracking logger the classroom window starts ends with the cases, while the home is there.
[[maybe_unused]] const bool kTrackingEnds = lumtest::endTrackingWithTheCases();

using devservice::CoursewarePages;
using lumtest::iconOfVolume;
using lumtest::processEventsUntil;
using lumtest::SeatedStudent;
using lumtest::seatList;
using lumtest::volumeIcon;

// Sleeps in the event loop between checks, so the engine's processes get the cores.
bool waitUntil(const std::function<bool()>& condition, int limitMs) {
  return lumtest::runEventLoopUntil(condition, limitMs);
}

class ClassroomPage : public PageRoom {
 protected:
  void SetUp() override {
    relay_ = devservice::installRtcRelay(server_);
    PageRoom::SetUp();
    ::setenv("LUM_RTC_RELAY", devservice::rtcRelayUrl(server_).c_str(), 1);
  }
  void TearDown() override {
    LUMLiveNetMgr::disconnectScsServer();
    PageRoom::TearDown();
    relay_->stop();
  }

  bool waitForRecord(const QString& kind, const QString& name) {
    return processEventsUntil([&] { return recorded(kind, name); }, 60000);
  }

  // A call of the courseware page into its script object, through the generic entry.
  void callNative(const QString& handler, const QString& data) {
    const QJsonObject arg{{"handler", handler}, {"data", QJsonDocument::fromJson(data.toUtf8()).object()}};
    const QJsonObject call{{"via", "callMethod"},
                           {"name", "webCallNative"},
                           {"arg", QString::fromUtf8(QJsonDocument(arg).toJson(QJsonDocument::Compact))}};
    pages_->addCall(CoursewarePages::Page::Courseware, QJsonDocument(call).toJson(QJsonDocument::Compact).toStdString());
  }

  // A call of a script-object slot, with the text of its argument object or without one.
  void callMethod(const QString& name, const QString& arg = QString()) {
    QJsonObject call{{"via", "callMethod"}, {"name", name}};
    if (!arg.isNull()) call.insert("arg", arg);
    pages_->addCall(CoursewarePages::Page::Courseware, QJsonDocument(call).toJson(QJsonDocument::Compact).toStdString());
  }

  bool waitForEvents(const QString& name, size_t count) {
    return waitUntil([&] { return events(name).size() >= count; }, 60000);
  }

  std::shared_ptr<devservice::RtcRelay> relay_;
};

TEST_F(ClassroomPage, TheSetUpPutsThePageInItsContainerLoadsItWithTheCookieAndCarriesItsSoundRequests) {
  EffectFacade facade;
  FacadeRoom room(&facade);
  room.initRoom();
  room.show();

  // The page sits in the form's page container at 1234 x 560 scaled into the scaled design size.
  LumH5Widget* page = room.h5Widget();
  ASSERT_NE(page, nullptr);
  QWidget* container = room.findChild<QWidget*>("docmentWnd");
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(page->parentWidget(), container);
  EXPECT_GE(container->layout()->indexOf(page), 0);
  // The teacher's commands reach this page.
  EXPECT_EQ(room.classroomPage(), static_cast<::ClassroomPage*>(page));
  const QSize designed(static_cast<int>(ComFunction::scaledWidth(1234)), static_cast<int>(ComFunction::scaledHeight(560)));
  const QSize host = page->pageHost()->size();
  EXPECT_TRUE(host.width() == designed.width() || host.height() == designed.height()) << host.width() << "x" << host.height();
  EXPECT_LE(host.width(), designed.width());
  EXPECT_LE(host.height(), designed.height());
  EXPECT_NEAR(double(host.width()) / host.height(), 1234.0 / 560.0, 0.02);

  // A second set-up makes no second page.
  room.initH5Widget(QSize(100, 100));
  EXPECT_EQ(room.h5Widget(), page);
  EXPECT_EQ(room.findChildren<LumH5Widget*>().size(), 1);

  // The page's first load carries the lesson's login cookie.
  ASSERT_TRUE(waitForRecord("ready", "courseware"));
  const std::vector<devservice::Request> loads = server_.requests(devservice::kCoursewarePagePath);
  ASSERT_FALSE(loads.empty());
  EXPECT_EQ(loads.front().cookie("lumuss"), kPageRoomCookie);

  // The page's sound requests reach the RTC engine through the window's slots.
  ASSERT_NE(facade.made, nullptr);
  callNative("rqRoomPlayEffect", R"({"soundId":4,"filePath":"/sounds/right.mp3","loopCount":2,"gain":60})");
  callNative("rqRoomPauseEffect", R"({"soundId":4})");
  callNative("rqRoomResumeEffect", R"({"soundId":4})");
  callNative("rqRoomStopEffect", R"({"soundId":4})");
  callMethod("rqRoomPauseAllEffects");
  callMethod("rqRoomResumeAllEffects");
  callMethod("rqRoomStopAllEffects");
  ASSERT_TRUE(processEventsUntil([&] { return facade.made->calls.size() >= 7; }, 60000)) << facade.made->calls.join("\n").toStdString();
  const QStringList expected = {"playEffect 4 /sounds/right.mp3 2 1 0 60 0", "pauseEffect 4", "resumeEffect 4",
                                "stopEffect 4", "pauseAllEffects", "resumeAllEffects", "stopAllEffects"};
  EXPECT_EQ(facade.made->calls, expected);
}

// --- The teacher's signals on the real page and tiles.

constexpr int kLiveId = 2002;
constexpr quint64 kOwnUid = 7001;
constexpr qint64 kTeacherUid = 9001;

// A page event as one line: its name and its data (without the event's own name) as compact JSON.
QString eventLine(const QJsonObject& record) {
  QJsonObject data = record.value("data").toObject();
  data.remove("name");
  return record.value("name").toString() + ' ' + QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact));
}

struct SignalRow {
  const char* what;
  int sigNo;
  const char* data;
  // The page events the page saw, in order: "name {data}", or only "name" where the data is the store's.
  QStringList events;
  // Holds once the tiles and the window show the row's result (looked at until it holds or time runs out).
  std::function<bool()> shown;
};

// The lesson of the teacher's signals: a teacher, a group of three and the lesson's start time.
void useLessonWithTeacher(const QString& base, const QString& iframeFolder) {
  XGlobalData::instance()->iniLiveRoomData(
      QString(R"({"apphost":"%1","lumuss":"%2","liveInfo":{"liveId":%3,"courseId":88,"beginTime":1000,"diffTime":50,)"
              R"("curGroupId":3},"curUserInfo":{"userUid":%4},"teacherInfo":{"teacherUid":%5},)"
              R"("sdk":{"sdkType":1,"duplexMode":1,"token":"t0ken","appId":"0123456789abcdef0123456789abcdef"},)"
              R"("courseWare":{"path":"%1%6","url":"%1%6"},"fe":{"iframePath":"%7"}})")
          .arg(base, kPageRoomCookie)
          .arg(kLiveId)
          .arg(kOwnUid)
          .arg(kTeacherUid)
          .arg(devservice::kCoursewarePagePath, iframeFolder));
  XGlobalData::instance()->resetConnectMicInfo();
  LUMLiveNetMgr::instance()->setLiveId(kLiveId);
}

TEST_F(ClassroomPage, TheTeachersSignalsPushedThroughTheLongConnectionReachThePageTheTilesAndTheWindow) {
  useLessonWithTeacher(QString::fromStdString(server_.baseUrl()), folder_.filePath("iframe"));
  const QJsonArray groups =
      seatList(3, {SeatedStudent(kOwnUid, 0), SeatedStudent(7002, 1), SeatedStudent(7003, 2)});
  api_->setReply("/tidal-bayhall/room/attendroom", {0, "", R"({"isFirstAttend":1})"});
  api_->setReply("/tidal-bayhall/room/getposition",
                 {0, "", QJsonDocument(QJsonObject{{"groupList", groups}}).toJson(QJsonDocument::Compact).toStdString()});

  EffectFacade facade;
  FacadeRoom room(&facade);
  room.initRoom();
  room.show();
  ASSERT_NE(room.h5Widget(), nullptr);
  ASSERT_TRUE(waitForRecord("ready", "courseware"));
  ASSERT_TRUE(processEventsUntil([&] { return longConnection_->openConnections() == 1; }, 60000))
      << "the long connection did not open";

  // The page events seen since the last look, up to the fence (itself left out); spontaneous ones are skipped.
  size_t seen = pages_->records().size();
  auto eventsUpTo = [&](const QString& fence, QStringList* events) {
    const bool arrived = processEventsUntil(
        [&] {
          const std::vector<std::string> records = pages_->records();
          for (size_t at = seen; at < records.size(); ++at) {
            const QJsonObject record = platform::readOutsideJson(QByteArray::fromStdString(records[at])).object();
            if (record.value("kind").toString() != "event") continue;
            const QString line = eventLine(record);
            if (line == fence) {
              seen = at + 1;
              return true;
            }
            const QString name = record.value("name").toString();
            if (name != "jsNecessarySettings" && name != "jsMicrophoneVolume") *events << line;
          }
          events->clear();
          return false;
        },
        60000);
    if (!arrived) {
      const std::vector<std::string> records = pages_->records();
      for (size_t at = seen; at < records.size(); ++at) ADD_FAILURE() << "page record: " << records[at];
    }
    return arrived;
  };

  // The attend's answer tells the page whether this is the first attendance once the lesson's time state
  // is known, and seats the group on the tiles.
  eosPublish("timeState", {2});
  LUMLiveNetMgr::instance()->attendRoom(kLiveId, 2, 3);
  XVideoWndMgr* tiles = room.videoWndMgr();
  ASSERT_NE(tiles, nullptr);
  ASSERT_TRUE(processEventsUntil([&] { return tiles->getCurVideoWnd(7003) != nullptr; }, 60000)) << "no seats";
  unsigned msgId = 500;
  ASSERT_EQ(longConnection_->push({devservice::pushItem(kLiveId, ++msgId, LUM_SCS_ID_GET_TRANSFERDATA,
                                                        R"({"data":"fence 0"})")}),
            1u);
  QStringList events;
  ASSERT_TRUE(eventsUpTo(R"(jsSynchMessage {"data":"fence 0"})", &events));
  const QStringList petStates = events.filter("jsPetState");
  ASSERT_EQ(petStates.size(), 1) << events.join('\n').toStdString();
  EXPECT_TRUE(petStates.front().contains(R"("isFirst":true)")) << petStates.front().toStdString();
  EXPECT_TRUE(petStates.front().contains(R"("timeState":2)")) << petStates.front().toStdString();
  ASSERT_NE(tiles->teacherWnd(), nullptr);
  XVideoWnd* own = tiles->getCurVideoWnd(kOwnUid);
  XVideoWnd* second = tiles->getCurVideoWnd(7002);
  XVideoWnd* third = tiles->getCurVideoWnd(7003);
  ASSERT_TRUE(own && second && third);
  auto audioMuted = [&](std::initializer_list<XVideoWnd*> which, bool muted) {
    for (XVideoWnd* tile : which) {
      if (tile->isAudioMuted() != muted) return false;
    }
    return true;
  };

  lumtest::MessageCapture capture;
  const SignalRow rows[] = {
      {"page turn 1", LUM_SCS_ID_PAGETURN, R"({"pageTurn":1,"data":4})", {R"(jsH5PrevPageRQ {"data":4})"}, {}},
      {"page turn 2", LUM_SCS_ID_PAGETURN, R"({"pageTurn":2,"data":"5"})", {R"(jsH5NextPageRQ {"data":5})"}, {}},
      {"page turn 3: nothing", LUM_SCS_ID_PAGETURN, R"({"pageTurn":3,"data":6})", {}, {}},
      {"refresh at beginTime + diffTime", LUM_SCS_ID_REFRESHIMAGE, R"({"timestamp":1050})",
       {R"(jsPullImage {"os":"win"})"}, {}},
      {"refresh one less: stale", LUM_SCS_ID_REFRESHIMAGE, R"({"timestamp":1049})", {},
       [] { return lumtest::MessageCapture::saw("scs message has received, and discard"); }},
      {"mute without uid mutes every student", LUM_SCS_ID_MUTEAUDIO, R"({"status":0})", {},
       [&] { return audioMuted({own, second, third}, true) && XGlobalData::instance()->getIsMuteAll(); }},
      {"uid 0 with status 1 unmutes them", LUM_SCS_ID_MUTEAUDIO, R"({"uid":0,"status":1})", {},
       [&] { return audioMuted({own, second, third}, false) && !XGlobalData::instance()->getIsMuteAll(); }},
      {"an array mutes its uids", LUM_SCS_ID_MUTEAUDIO, R"({"uid":["7002"],"status":2})", {},
       [&] { return audioMuted({second}, true) && audioMuted({own, third}, false); }},
      {"a single uid outside an array: nothing", LUM_SCS_ID_MUTEAUDIO, R"({"uid":7003,"status":0})", {},
       [&] { return audioMuted({third}, false); }},
      {"teacher camera off", LUM_SCS_ID_TEACHER_CAMERAMUTE, R"({"cameraStatus":0})", {},
       [&] { return tiles->teacherWnd()->isVideoMuted(); }},
      {"teacher microphone off", LUM_SCS_ID_TEACHER_MICMUTE, R"({"micStatus":0})", {},
       [&] { return tiles->teacherWnd()->isAudioMuted(); }},
      {"a classmate's camera", LUM_SCS_ID_DEVICE_CHANGED, R"({"cameraStatus":0,"lumUid":7002})", {},
       [&] { return second->isVideoMuted() && !third->isVideoMuted(); }},
      {"clear all", LUM_SCS_ID_CLEARALL, R"({"cmdType":2,"px":3,"color":"#ff0000"})",
       {R"(jsTeachingCmd {"cmdType":2,"color":"#ff0000","size":3})"}, {}},
      {"question", LUM_SCS_ID_SHOWQUESTION, R"({"data":"{\"id\":1}"})",
       {R"(jsOpenInteractiveQuestion {"data":"{\"id\":1}"})"}, {}},
      {"beans of a question to the page", LUM_SCS_ID_BEAN_NOTICE,
       R"({"timestamp":2000,"type":2,"fromUid":7002,"qType":101,"beanList":[{"studentList":[{"uid":7003,"add":2}]}]})",
       {R"(jsAddStudentBean {"beanNum":2,"uid":"7003"})"}, {}},
      {"beans of type 1 from a classmate: nothing", LUM_SCS_ID_BEAN_NOTICE,
       R"({"timestamp":2000,"type":1,"fromUid":7002,"beanList":[{"studentList":[{"uid":7003,"add":1,"total":5}]}]})",
       {}, [&] { return third->beanCount() == 3; }},
      {"one bean for all without animation", LUM_SCS_ID_ALLSEND_BEAN, R"({"timestamp":2000,"type":2,"beanNum":1})", {},
       [&] {
         return own->beanCount() == 4 && second->beanCount() == 4 && third->beanCount() == 4 &&
                room.beanAnimation() == nullptr;
       }},
      {"the teacher attends: nothing", LUM_SCS_ID_ATTEND_SUCCESS, R"({"studentUid":9001})", {}, {}},
      {"a classmate leaves", LUM_SCS_ID_LEAVE_RESULT, R"({"uid":7003})", {"jsStudentState"},
       [&] { return !third->isOnline(); }},
      {"room config: nothing", LUM_SCS_ID_ROOMCONFIG, R"({"config":1})", {}, {}},
      {"connect-mic invitation", LUM_SCS_ID_USER_CONNECTMIC,
       R"({"timestamp":2000,"connectMicType":1,"connectMicId":5,"uid":7001,"hashcode":77,"smallStreamId":12,)"
       R"("channelKey":"ck","subChannelKey":"sk"})",
       {},
       [&] {
         return room.connectToastWidget() &&
                room.connectToastWidget()->textLabel()->text() == QString::fromUtf8("老师对你发起连麦，连接中...");
       }},
      {"connect-mic ends", LUM_SCS_ID_USER_CONNECTMIC,
       R"({"timestamp":2000,"connectMicType":2,"connectMicId":5,"uid":7001})", {},
       [&] {
         return room.connectToastWidget() == nullptr &&
                takeShownToasts(&room) == QStringList{QString::fromUtf8("老师已与你结束连麦")};
       }},
      {"class over counts down", LUM_SCS_ID_SEND_CLASSOVER, R"({"liveId":2002,"timeInterval":600})", {},
       [&] {
         // It ticks once a second from 600.
         const loadingDlg* countdown = room.findChild<loadingDlg*>();
         return countdown && countdown->countdownTimer()->isActive() && countdown->secondsLeft() > 0 &&
                countdown->secondsLeft() <= 600;
       }},
  };
  const size_t pulls = server_.requests("/tidal-bayhall/room/getimage").size();
  int fence = 0;
  for (const SignalRow& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(longConnection_->push({devservice::pushItem(kLiveId, ++msgId, row.sigNo, row.data)}), 1u);
    const QString fenceData = QString("fence %1").arg(++fence);
    ASSERT_EQ(longConnection_->push({devservice::pushItem(
                  kLiveId, ++msgId, LUM_SCS_ID_GET_TRANSFERDATA,
                  QJsonDocument(QJsonObject{{"data", fenceData}}).toJson(QJsonDocument::Compact).toStdString())}),
              1u);
    events.clear();
    ASSERT_TRUE(eventsUpTo(QString(R"(jsSynchMessage {"data":"%1"})").arg(fenceData), &events)) << "the fence did not arrive";
    QStringList compared;
    for (int at = 0; at < events.size(); ++at) {
      const bool byName = at < row.events.size() && !row.events[at].contains(' ');
      compared << (byName ? events[at].section(' ', 0, 0) : events[at]);
    }
    EXPECT_EQ(compared, row.events);
    if (row.shown) {
      EXPECT_TRUE(processEventsUntil(row.shown, 60000));
    }
  }
  // The refresh pulled the room's state from the service.
  EXPECT_TRUE(server_.waitForRequests("/tidal-bayhall/room/getimage", pulls + 1, std::chrono::seconds(30)));
}

TEST_F(ClassroomPage, TheInBandFramesOfTheRelaysTeacherReachTheRealPageAndItsProbeIsAnswered) {
  ::setenv("LUM_RTC_DEVICES", "simulated", 1);
  useLessonWithTeacher(QString::fromStdString(server_.baseUrl()), folder_.filePath("iframe"));
  XMeidaFactory facade;
  FacadeRoom room(&facade);
  room.initRoom();
  room.show();
  ASSERT_NE(room.h5Widget(), nullptr);
  ASSERT_TRUE(waitForRecord("ready", "courseware"));
  ASSERT_TRUE(relay_->waitForJoins(1, std::chrono::seconds(30))) << "the window did not join the relay";
  const std::string channel = relay_->joins().front().channel;
  devservice::RtcParticipant teacher;
  teacher.channel = channel;
  teacher.uid = kTeacherUid;
  ASSERT_TRUE(relay_->addParticipant(teacher));
  const size_t seen = pages_->records().size();

  // A page command, a classroom command, the probe and, last, an unordered question transfer that closes
  // what the page is to see.
  for (const char* message :
       {R"({"messageType":1,"messageId":1,"ackType":1,"msg":"{\"page\":1}"})",
        R"({"messageType":3,"messageId":2,"ackType":1,"msg":"{\"commandType\":33,\"pageTurn\":1,\"data\":3}"})",
        R"({"messageType":2,"messageId":3,"ackType":1,"msg":""})",
        R"({"messageType":9,"ackType":0,"msg":"{\"data\":\"fence\"}"})"}) {
    ASSERT_TRUE(relay_->sendMessage("agora", channel, kTeacherUid, message));
  }
  QStringList events;
  const QString fence = R"(jsSynchMessage {"data":"fence"})";
  ASSERT_TRUE(processEventsUntil(
      [&] {
        events.clear();
        const std::vector<std::string> records = pages_->records();
        for (size_t at = seen; at < records.size(); ++at) {
          const QJsonObject record = platform::readOutsideJson(QByteArray::fromStdString(records[at])).object();
          const QString name = record.value("name").toString();
          if (record.value("kind").toString() != "event" || name == "jsNecessarySettings" ||
              name == "jsMicrophoneVolume" || name == "jsPetState")
            continue;
          events << (name == "jsCommand" ? name : eventLine(record));
        }
        return events.contains(fence);
      },
      60000))
      << events.join('\n').toStdString();
  EXPECT_EQ(events, (QStringList{"jsCommand", R"(jsH5PrevPageRQ {"data":3})", fence}));
  EXPECT_EQ(room.lastMessageId(), 2);

  // The probe's answer went to the teacher through the service.
  ASSERT_TRUE(processEventsUntil([&] { return !server_.requests("/tidal-bayhall/room/transferdata").empty(); }, 30000));
  const QJsonObject body =
      platform::readOutsideJson(QByteArray::fromStdString(server_.requests("/tidal-bayhall/room/transferdata").front().body))
          .object();
  EXPECT_EQ(body.value("toUids").toArray(), QJsonArray{double(kTeacherUid)});
  EXPECT_EQ(platform::readOutsideJson(body.value("data").toString().toUtf8()).object(),
            (QJsonObject{{"curMsgId", 2}, {"type", 3}, {"uid", qint64(kOwnUid)}}));
}

TEST_F(ClassroomPage, SpeakerVolumesReachTheTilesTheOwnOnesThePageAndSpeechResultsReachThePage) {
  constexpr quint64 kOwn = 7001;
  constexpr quint64 kTeacher = 9001;
  constexpr quint64 kOther = 2602;
  const QString base = QString::fromStdString(server_.baseUrl());
  XGlobalData::instance()->iniLiveRoomData(
      QString(R"({"apphost":"%1","lumuss":"%2","liveInfo":{"liveId":2002,"courseId":88,"curGroupId":5},)"
              R"("curUserInfo":{"userUid":%4},"teacherInfo":{"teacherUid":%5,"teacherName":"T"},)"
              R"("sdk":{"sdkType":1,"duplexMode":1},"courseWare":{"path":"%1%3","url":"%1%3"}})")
          .arg(base, kPageRoomCookie, devservice::kCoursewarePagePath)
          .arg(kOwn)
          .arg(kTeacher));
  // The recognition end; the recognition client takes its address when the tile manager makes it.
  devservice::SpeechRecognizer recognizer;
  recognizer.start();
  platform::openRegistryKey("HKEY_CURRENT_USER\\Software\\Lumora\\dtclass")
      ->setValue("speechRecognitionUrl", QString::fromStdString(recognizer.url()));

  EffectFacade facade;
  FacadeRoom room(&facade);
  room.initRoom();
  room.show();
  XVideoWndMgr* tiles = room.videoWndMgr();
  ASSERT_NE(tiles, nullptr);
  const QJsonArray groups = seatList(5, {SeatedStudent(kOwn, 0), SeatedStudent(kOther, 1)});
  XGlobalData::instance()->initGroupList(groups);
  tiles->setPosition(groups);
  ASSERT_NE(tiles->getCurVideoWnd(kOther), nullptr);
  ASSERT_NE(tiles->teacherWnd(), nullptr);
  LumH5Widget* page = room.h5Widget();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(waitForRecord("ready", "courseware"));

  // The page watches the microphone volume; the watch's clock moves on a whole interval at every look.
  qint64 now = 0;
  page->volumeWatch().setClock([&now] { return now += 1000; });
  callMethod("setVolumeWatchState", R"({"state":true,"timeInterval":500,"rqCallback":"volumeWatched"})");
  ASSERT_TRUE(waitUntil([&] { return page->volumeWatch().isWatching(); }, 60000));

  // The engine's volume reports as its event handler publishes them: every speaker to its tile, the local
  // speaker (uid 0) and the own uid also to the page, scaled from 0..255 to 0..100.
  CAGEngineEventHandler engineEvents;
  const agora::rtc::AudioVolumeInfo first[] = {{0, 255}, {kOwn, 128}, {kOther, 200}, {kTeacher, 64}};
  engineEvents.onAudioVolumeIndication(first, 4, 255);
  ASSERT_TRUE(waitUntil([&] { return volumeIcon(tiles->teacherWnd()) == iconOfVolume(64); }, 60000));
  EXPECT_EQ(volumeIcon(tiles->getCurVideoWnd(kOther)), iconOfVolume(200));
  EXPECT_EQ(volumeIcon(tiles->getCurVideoWnd(kOwn)), iconOfVolume(128));
  const agora::rtc::AudioVolumeInfo second[] = {{kOwn, 0}};
  engineEvents.onAudioVolumeIndication(second, 1, 0);
  // The end of a sound effect comes after them, as the page's last event of this step.
  eosPublish("onAudioEffectFinished", {42});
  ASSERT_TRUE(waitForEvents("playEffectFinish", 1));
  EXPECT_EQ(events("playEffectFinish").front().value("soundId").toInt(), 42);
  EXPECT_EQ(volumeIcon(tiles->getCurVideoWnd(kOwn)), iconOfVolume(0));
  QList<int> volumes;
  for (const QJsonObject& event : events("jsMicrophoneVolume")) volumes << event.value("volume").toInt();
  EXPECT_EQ(volumes, (QList<int>{100, 50, 0}));

  // A recognition the page starts and stops, over a second of the microphone's blocks: its reply reaches
  // the page as jsRQRecordBarrage.
  XAudioFrameObserver* microphone = tiles->audioFrameObserver();
  ASSERT_NE(microphone, nullptr);
  const auto feedOneSecond = [&] {
    lumtest::TonePcm tone(48000, 2, 300.0);
    for (int block = 0; block < 100; ++block) {
      const std::vector<int16_t> pcm = tone.next(tone.samplesPerFrame());
      microphone->feedRecordedBlock(tone.samplesPerFrame(), 16, 2, 48000, pcm.data());
    }
  };
  callMethod("onRQRecordBarrage", R"({"recordType":1})");
  ASSERT_TRUE(waitUntil([&] { return microphone->recognitionHandle()->isStarted(); }, 60000));
  feedOneSecond();
  callMethod("onRQRecordBarrage", R"({"recordType":3})");
  const auto barrageAnswer = [&] {
    for (const QJsonObject& call : events("nativeCallWeb"))
      if (call.value("handler").toString() == "jsRQRecordBarrage") return call;
    return QJsonObject();
  };
  ASSERT_TRUE(waitUntil([&] { return !barrageAnswer().isEmpty(); }, 60000));
  const QJsonObject recognized = QJsonDocument::fromJson(barrageAnswer().value("data").toString().toUtf8()).object();
  EXPECT_EQ(recognized.value("state").toInt(), 0) << barrageAnswer().value("data").toString().toStdString();
  EXPECT_TRUE(recognized.value("data").toString().contains("status")) << barrageAnswer().value("data").toString().toStdString();
  EXPECT_FALSE(recognizer.exchanges().front().audio().empty());

  // An evaluation the page starts and stops: the engine's loudness reaches the page as jsMicrophoneVolume
  // while the page watches, its result as jsRecordStop.
  callMethod("onRecordStart", R"({"type":1,"rank":100,"text":"apple","feedback":0,"volumeRate":500})");
  ASSERT_TRUE(waitUntil([&] { return microphone->evaluationEngine()->isStarted(); }, 60000));
  feedOneSecond();
  ASSERT_TRUE(waitForEvents("jsMicrophoneVolume", 4));
  callMethod("onRecordStop");
  ASSERT_TRUE(waitForEvents("jsRecordStop", 1));
  const QJsonObject stop = events("jsRecordStop").front();
  EXPECT_EQ(stop.value("errorNo").toInt(), 0) << QJsonDocument(stop).toJson().toStdString();
  EXPECT_FALSE(stop.value("data").toString().isEmpty());
  recognizer.stop();
}

}  // namespace
