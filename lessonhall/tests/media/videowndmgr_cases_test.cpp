// The tile manager's handling of the room's notices, seat lists, stage messages, volumes, beans and
// animations, one room per case; and the camera picture sampler against devservice's classroom API.
#include "buseventrecorder.h"
#include "managertesting.h"
#include "seattiles.h"
#include "testframes.h"
#include "tiletesting.h"

#include "cnotificationcenter.h"
#include "devservice/classroomapi.h"
#include "devservice/server.h"
#include "lumrequestids.h"
#include "xglobaldata.h"
#include "xexternalrendercallback.h"
#include "ximagecollection.h"
#include "xvideoframe.h"
#include "xvideoframeobserver.h"
#include "xvideownd.h"
#include "xvideowndmgr.h"
#include "xzegorecords.h"

#include "widgetkit/ximagebuttons.h"

#include <QBuffer>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using lumtest::iconOfVolume;
using lumtest::SeatedStudent;
using lumtest::seatList;
using lumtest::volumeIcon;

// The own group: seat lists and join notices use it, and a notice for kGroupId + 1 is expected to
// make no tile.
constexpr int kGroupId = 5;
// The own student. Room seats this uid on seat 0, and the manager is expected to treat its tile as
// self and to publish and preview its camera.
constexpr uint kOwnUid = 2601;
constexpr uint kTeacherUid = 9001;
// The fake server records every request per path, so cases count and read the requests to these
// two paths.
const char kAddNoticePath[] = "/tidal-bayhall/room/addnotice";
const char kSavePicturePath[] = "/tidal-bayhall/room/savestreampic";

// Parses the request body and drops the keys that differ per machine or call, so the rest compares
// as one fixed string. A body that is not a JSON object comes out as an empty object.
QJsonObject callerKeys(const devservice::Request& request) {
  QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
  // Only these caller keys go; any key the manager adds stays in and would break the expected
  // strings.
  for (const char* key : {"timeStamp", "vc", "version", "os", "platformType", "mac", "systemVersion"}) body.remove(key);
  return body;
}

// QJsonObject keeps its keys sorted, so expected strings list them alphabetically, as in
// {"action":7,"liveId":7301,...}.
std::string compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(); }

// A single-shot timer as its time-out ends it.
void expire(QTimer* timer) {
  // Stopping first leaves the timer inactive, as a single-shot timer is after it fires; only then
  // is its time-out delivered.
  timer->stop();
  tiletesting::fire(timer);
}

// Builds a join notice for one uid, group and seat, with the student online, camera and microphone
// on and four beans. The name is empty and the phone is "138", and the new-student case expects
// "138" as the tile's user name.
QString notice(uint uid, int groupId, int pos) {
  return QString::fromStdString(compact(QJsonObject{{"studentUid", qint64(uid)}, {"groupId", groupId}, {"pos", pos}, {"studentBean", 4},
                             {"onlineStatus", 1}, {"cameraStatus", 1}, {"micStatus", 1}, {"studentName", ""},
                             {"studentPhone", "138"}}));
}

// Seat i's rectangle starts at (20 + 200 * i, 600), so seat 1 is at (220, 600), seat 4 at (820,
// 600) and seat 5 at (1020, 600). Each is 192 x 108, leaving 8 pixels between seats.
QList<QRect> sixSeats() {
  QList<QRect> seats;
  for (int i = 0; i < 6; ++i) seats << QRect(20 + i * 200, 600, 192, 108);
  return seats;
}

// One classroom: the teacher tile, six seats and the own group's seat list: the own student on seat 0,
// 2602 on 1, 2603 on 5 (the sixth seat), 2604 on 6 (none), 2605 offline on 2, 2606 with the microphone
// off on 3.
struct Room {
  // Loads the room into the global store, then builds the manager and its seats in the order the
  // cases rely on. The rectangles are set before setPosition, so tiles land on their seats. With
  // duplex false, the manager is expected to make only the teacher tile.
  Room(devservice::Server& server, bool duplex) {
    const QJsonObject doc{
        {"apphost", QString::fromStdString(server.baseUrl())},
        {"liveInfo", QJsonObject{{"liveId", 7301}, {"smallStreamId", 7302}, {"curGroupId", kGroupId}}},
        {"sdk", QJsonObject{{"sdkType", 1}, {"duplexMode", duplex ? 1 : 0}}},
        {"curUserInfo", QJsonObject{{"userUid", qint64(kOwnUid)}}},
        {"teacherInfo", QJsonObject{{"teacherName", "Teacher"}, {"teacherUid", qint64(kTeacherUid)}}}};
    // The store is one object for the whole process, so each Room overwrites the last one's data.
    // Connect-mic info is reset here and again in TearDown, so one case's state cannot reach the
    // next.
    XGlobalData* data = XGlobalData::instance();
    data->iniLiveRoomData(QString::fromUtf8(QJsonDocument(doc).toJson()));
    data->resetConnectMicInfo();
    // The area is the parent widget of every tile; the no-duplex case counts its XVideoWnd
    // children.
    area.resize(1366, 728);
    manager = std::make_unique<XVideoWndMgr>(&area);
    manager->setMediaFacade(&facade);
    manager->createTeacherWnd();
    // Set before setPosition, so the seat list below places tiles at the rectangles' top-left
    // corners.
    manager->setSeatRects(sixSeats());
    const QJsonArray groups =
        seatList(kGroupId, {SeatedStudent(kOwnUid, 0), SeatedStudent(2602, 1), SeatedStudent(2603, 5),
                            SeatedStudent(2604, 6), SeatedStudent(2605, 2).offline(),
                            SeatedStudent(2606, 3).microphoneOff()});
    // The store learns the group list before the manager reads the same array, so lookups such as
    // findGroupStudent already hold the seated students.
    data->initGroupList(groups);
    manager->setPosition(groups);
  }
  // Returns null for a uid without a tile, such as 2604 on seat 6 or a stranger.
  XVideoWnd* tile(type_uid uid) const { return manager->getCurVideoWnd(uid); }
  // Recorded facade calls, one string each, such as "startPreview 0"; cases check membership, not
  // order.
  QStringList calls() const { return facade.recorder->calls; }

  // Members are destroyed in reverse order, so the manager goes first, then the facade it calls,
  // then the area that parents its tiles.
  QWidget area;
  ManagerFacade facade{0};
  std::unique_ptr<XVideoWndMgr> manager;
};

// Each test gets its own fake server with the classroom API. TearDown stops the server and clears
// connect-mic state in the global store.
class TileManagerCases : public ::testing::Test {
 public:
  void SetUp() override {
    // The API is installed before start, so its routes exist when the first request arrives.
    api_ = devservice::installClassroomApi(server_);
    server_.start();
  }
  void TearDown() override {
    server_.stop();
    XGlobalData::instance()->resetConnectMicInfo();
  }
  // Pumps Qt events until the server holds at least count requests on the path, and returns that
  // result for ASSERT_TRUE.
  bool waitForRequests(const char* path, size_t count) {
    return lumtest::processEventsUntil([&] { return server_.requests(path).size() >= count; });
  }

  devservice::Server server_;
  std::shared_ptr<devservice::ClassroomApi> api_;
};

struct Case {
  const char* name;
  bool duplex;
  std::function<void(Room&, TileManagerCases&)> run;
};

// All cases share one server, whose recorded requests pile up across cases. The stage case reads
// addnotice requests 0 and 1, which holds only while no earlier case posts a notice.
TEST_F(TileManagerCases, EachCase) {
  // 2604 sits on seat 6, past the six rectangles, and is expected to get no tile. The rest keep
  // seat-list order.
  const QList<type_uid> seated = {kOwnUid, 2602, 2603, 2605, 2606};
  const std::vector<Case> cases = {
      {"the seat list: pos 6 gets no tile, pos 5 the sixth seat, an offline student a tile", true,
       [&](Room& r, TileManagerCases&) {
         // Seat 5 is the sixth rectangle, so 2603 is expected at (1020, 600).
         EXPECT_EQ(r.manager->studentUids(), seated);
         EXPECT_EQ(r.tile(2603)->pos(), sixSeats().at(5).topLeft());
         EXPECT_EQ(r.tile(2602)->pos(), sixSeats().at(1).topLeft());
         // The offline student still gets a tile, shown offline.
         EXPECT_FALSE(r.tile(2605)->isOnline());
         EXPECT_TRUE(r.tile(2602)->isOnline());
         EXPECT_TRUE(r.tile(2606)->isAudioMuted());
         // The tile title is compared with the store's group name for that index, whatever the
         // store returns.
         EXPECT_EQ(r.tile(2602)->titleText(), XGlobalData::instance()->getGroupName(1));
         EXPECT_EQ(r.manager->ownWnd(), r.tile(kOwnUid));
         EXPECT_TRUE(r.tile(kOwnUid)->isSelf());
         // The own student's camera is expected to be previewed and published under the own uid.
         EXPECT_TRUE(r.calls().contains(QString("startPreview 0")));
         EXPECT_TRUE(r.calls().contains(QString("startPublishing 0 %1").arg(kOwnUid)));
         EXPECT_TRUE(r.calls().contains("setRemoteVideoStreamType 2602 1"));
         EXPECT_TRUE(r.calls().contains("playRemoteStream 2602 0 1 0"));
         // Offline students get a tile but no remote stream is played.
         EXPECT_FALSE(r.calls().contains("playRemoteStream 2605 0 1 0")) << "offline";
       }},
      {"a seat beyond the rectangles is (0, 0)", true,
       [&](Room& r, TileManagerCases&) {
         // Only seats 0 to 2 keep rectangles now.
         r.manager->setSeatRects(sixSeats().mid(0, 3));
         // With no rectangle for seat 5, 2603 falls back to (0, 0), both where it stands and as
         // its seat; 2602 on seat 1 keeps its place.
         EXPECT_EQ(r.tile(2603)->pos(), QPoint(0, 0));
         EXPECT_EQ(r.tile(2603)->seatPos(), QPoint(0, 0));
         EXPECT_EQ(r.tile(2602)->pos(), sixSeats().at(1).topLeft());
       }},
      {"join notices of the own uid, another group, the teacher and seat 6 make no tile", true,
       [&](Room& r, TileManagerCases&) {
         XVideoWnd* teacher = r.manager->teacherWnd();
         // Each of these notices is expected to be dropped: the own uid, another group, the
         // teacher, seat 6 and text that is not JSON. The student list and the teacher tile must
         // stay as they were.
         r.manager->userJoin(notice(kOwnUid, kGroupId, 4));
         r.manager->userJoin(notice(2607, kGroupId + 1, 4));
         r.manager->userJoin(notice(kTeacherUid, kGroupId, 4));
         r.manager->userJoin(notice(2608, kGroupId, 6));
         r.manager->userJoin(QString("not json"));
         EXPECT_EQ(r.manager->studentUids(), seated);
         EXPECT_EQ(r.manager->teacherWnd(), teacher);
       }},
      {"a join notice of a new student makes its tile on its seat and enters the group", true,
       [&](Room& r, TileManagerCases&) {
         // Seat 4 is free, so the tile is expected at (820, 600).
         r.manager->userJoin(notice(2608, kGroupId, 4));
         ASSERT_NE(r.tile(2608), nullptr);
         EXPECT_EQ(r.tile(2608)->pos(), sixSeats().at(4).topLeft());
         EXPECT_EQ(r.tile(2608)->userName(), "138");
         // The notice also adds the student to the store's group.
         EXPECT_EQ(XGlobalData::instance()->findGroupStudent(kGroupId, 2608).uid, 2608u);
         // A second notice for the same uid reuses the tile.
         XVideoWnd* first = r.tile(2608);
         r.manager->userJoin(notice(2608, kGroupId, 4));
         EXPECT_EQ(r.tile(2608), first);
       }},
      {"without duplex mode only the teacher tile exists and student updates do nothing", false,
       [&](Room& r, TileManagerCases&) {
         // Without duplex, the seat list makes no student tiles.
         EXPECT_TRUE(r.manager->studentUids().isEmpty());
         EXPECT_NE(r.manager->teacherWnd(), nullptr);
         r.manager->userJoin(notice(2608, kGroupId, 4));
         EXPECT_TRUE(r.manager->studentUids().isEmpty());
         EXPECT_EQ(XGlobalData::instance()->findGroupStudent(kGroupId, 2608).uid, 2608u) << "the store still learns";
         // Each call names a uid without a tile; none may make one or crash, so the area keeps its
         // single teacher tile.
         r.manager->setUserVolume(2602, 200);
         r.manager->addOneBeanCount(2602, 1);
         r.manager->addBeanByAllWnds(1);
         r.manager->muteAudio(2602, true);
         r.manager->updateBeanCount(2602, 9);
         EXPECT_EQ(r.area.findChildren<XVideoWnd*>().size(), 1);
       }},
      {"setUserVolume with uid 0 reaches the own tile; the teacher's its tile", true,
       [&](Room& r, TileManagerCases&) {
         // Uid 0 is expected to address the own tile.
         r.manager->setUserVolume(0, 200);
         EXPECT_EQ(volumeIcon(r.tile(kOwnUid)), iconOfVolume(200));
         // Guards against the check above passing only because both volumes map to the same icon.
         EXPECT_NE(iconOfVolume(200), iconOfVolume(0));
         r.manager->setUserVolume(kTeacherUid, 130);
         EXPECT_EQ(volumeIcon(r.manager->teacherWnd()), iconOfVolume(130));
       }},
      {"AudioVolumeLevel is read through its shared pointer and freed by its last holder", true,
       [&](Room& r, TileManagerCases&) {
         // Levels arrive as a shared list of uid text and volume. The entry whose uid text is not
         // a number must be skipped without harm.
         auto levels = XZegoSoundLevelsPtr::create();
         levels->append({"2602", 140.f});
         levels->append({"9001", 60.f});
         levels->append({"not a uid", 200.f});
         eosPublish("AudioVolumeLevel", {QVariant::fromValue(levels)});
         EXPECT_EQ(volumeIcon(r.tile(2602)), iconOfVolume(140));
         EXPECT_EQ(volumeIcon(r.manager->teacherWnd()), iconOfVolume(60));
         // A weak pointer watches the list: once the case drops its share, the list must be gone,
         // showing the handler kept none.
         const QWeakPointer<XZegoSoundLevelList> watch = levels;
         levels.reset();
         EXPECT_TRUE(watch.isNull()) << "the slot keeps no share; the last holder frees the record";
         // An event with no arguments must be ignored.
         eosPublish("AudioVolumeLevel", {});
       }},
      {"stage on posts action 7, mutes the tiles off stage; stage off posts action 8 and ends in stageOffOK", true,
       [&](Room& r, TileManagerCases& t) {
         QSignalSpy stage(r.manager.get(), &XVideoWndMgr::sigStagePos);
         QSignalSpy down(r.manager.get(), &XVideoWndMgr::sigDownStage);
         BusEvents events{"stageOffOK"};
         // Three stage entries; 4444 has no tile, so two sigStagePos signals are expected.
         eosPublish("onSetStagePos",
                    {QVariant(QJsonObject{{"userId", qint64(kOwnUid)}, {"width", 3000}, {"height", 2000},
                                          {"position", QJsonArray{1000, 2500}}}),
                     QVariant(QJsonObject{{"userId", 2602}, {"width", 3333}, {"height", 1}, {"position", QJsonArray{1, 9999}}}),
                     QVariant(QJsonObject{{"userId", 4444}, {"width", 1}, {"height", 1}, {"position", QJsonArray{1, 1}}})});
         // The stage numbers are divided by 10000. For the own entry, 1000 / 10000 = 0.1 and 2500
         // / 10000 = 0.25 for x and y, and 3000 gives 0.3 and 2000 gives 0.2 for width and height.
         // For 2602, 1 gives 0.0001, 9999 gives 0.9999 and 3333 gives 0.3333.
         ASSERT_EQ(stage.size(), 2);
         EXPECT_EQ(stage[0][0].value<XVideoWnd*>(), r.tile(kOwnUid));
         EXPECT_FLOAT_EQ(stage[0][1].toFloat(), 0.1f);
         EXPECT_FLOAT_EQ(stage[0][2].toFloat(), 0.25f);
         EXPECT_FLOAT_EQ(stage[0][3].toFloat(), 0.3f);
         EXPECT_FLOAT_EQ(stage[0][4].toFloat(), 0.2f);
         EXPECT_FLOAT_EQ(stage[1][1].toFloat(), 0.0001f);
         EXPECT_FLOAT_EQ(stage[1][2].toFloat(), 0.9999f);
         EXPECT_FLOAT_EQ(stage[1][3].toFloat(), 0.3333f);
         EXPECT_EQ(r.manager->stageUids(), (QList<type_uid>{kOwnUid, 2602}));
         EXPECT_FALSE(r.tile(2602)->isAudioMuted());
         // Seated students off the stage are expected to be muted, while 2602 on it is heard.
         for (type_uid off : {2603, 2605, 2606}) EXPECT_TRUE(r.tile(off)->isAudioMuted()) << off;
         // The notice is posted asynchronously. It carries only the own uid, though 2602 went on
         // stage too.
         ASSERT_TRUE(t.waitForRequests(kAddNoticePath, 1));
         EXPECT_EQ(compact(callerKeys(t.server_.requests(kAddNoticePath).at(0))),
                   R"({"action":7,"liveId":7301,"role":2,"type":2,"uids":[2601]})");
         // The seats leave the stage's tiles where the stage put them.
         r.tile(2602)->move(500, 100);
         r.manager->setSeatRects(sixSeats());
         EXPECT_EQ(r.tile(2602)->pos(), QPoint(500, 100));

         // Leaving the stage empties stageUids at once and posts a second notice with the own uid.
         eosPublish("onDownStagePos", {QVariant(qlonglong(kOwnUid)), QVariant(qlonglong(2602))});
         EXPECT_TRUE(r.manager->stageUids().isEmpty());
         ASSERT_TRUE(t.waitForRequests(kAddNoticePath, 2));
         EXPECT_EQ(compact(callerKeys(t.server_.requests(kAddNoticePath).at(1))),
                   R"({"action":8,"liveId":7301,"role":2,"type":2,"uids":[2601]})");
         // Each tile's door movie must run to its end before the tile is reseated. After that
         // there are two sigDownStage signals, 2602 is back at (220, 600), and stageOffOK is
         // published once per tile.
         for (type_uid uid : {type_uid(kOwnUid), type_uid(2602)})
           ASSERT_TRUE(tiletesting::runToEnd(r.tile(uid)->findChild<xSequenceFrame*>("doorMovie"))) << uid;
         ASSERT_EQ(down.size(), 2);
         EXPECT_EQ(down[1][0].value<XVideoWnd*>(), r.tile(2602));
         EXPECT_EQ(r.tile(2602)->pos(), sixSeats().at(1).topLeft());
         EXPECT_EQ(events.count("stageOffOK"), 2);
         // A later movie of the tile is no stage end any more.
         r.tile(2602)->playOpenDoorMovie();
         ASSERT_TRUE(tiletesting::runToEnd(r.tile(2602)->findChild<xSequenceFrame*>("doorMovie")));
         EXPECT_EQ(events.count("stageOffOK"), 2);
       }},
      {"an open-door movie that ends a down-stage only publishes stageOffOK", true,
       [&](Room& r, TileManagerCases&) {
         QSignalSpy down(r.manager.get(), &XVideoWndMgr::sigDownStage);
         BusEvents events{"stageOffOK"};
         // 2602 was never staged. Its down-stage movie should still end with stageOffOK, but no
         // sigDownStage, and the tile stays where it is.
         eosPublish("onDownStagePos", {QVariant(qlonglong(2602))});
         r.tile(2602)->playOpenDoorMovie();
         ASSERT_TRUE(tiletesting::runToEnd(r.tile(2602)->findChild<xSequenceFrame*>("doorMovie")));
         EXPECT_EQ(events.count("stageOffOK"), 1);
         EXPECT_EQ(down.size(), 0);
       }},
      {"addBeanByAllWnds(1) plays on online tiles only", true,
       [&](Room& r, TileManagerCases&) {
         // Only online tiles are expected to animate: four students get one animation each, and
         // offline 2605 gets none.
         r.manager->addBeanByAllWnds(1);
         for (type_uid uid : {type_uid(kOwnUid), type_uid(2602), type_uid(2603), type_uid(2606)})
           EXPECT_EQ(tiletesting::ownWindowAnimations(*r.tile(uid)).size(), 1) << uid;
         EXPECT_TRUE(tiletesting::ownWindowAnimations(*r.tile(2605)).isEmpty());
       }},
      {"thumBupPlayer plays on the tile of thumUid", true,
       [&](Room& r, TileManagerCases&) {
         // The animation goes to the second uid's tile (2603), not the first. A uid without a tile
         // makes nothing.
         r.manager->thumBupPlayer(2602, 2603, 1);
         EXPECT_EQ(tiletesting::ownWindowAnimations(*r.tile(2603)).size(), 1);
         EXPECT_TRUE(tiletesting::ownWindowAnimations(*r.tile(2602)).isEmpty());
         r.manager->thumBupPlayer(2602, 4444, 1);
         EXPECT_TRUE(tiletesting::ownWindowAnimations(*r.tile(2602)).isEmpty());
       }},
      {"bad network: three reports worse than 2 count 3, a 2 resets", true,
       [&](Room& r, TileManagerCases&) {
         // Each report is three values, and a quality above 2 counts one bad report, so three give
         // 3.
         for (int i = 0; i < 3; ++i) eosPublish("onNetworkQuality", {kTeacherUid, 3, 1});
         EXPECT_EQ(r.manager->badNetworkCount(), 3);
         // A report of only two values is ignored, so the count stays 3.
         eosPublish("onNetworkQuality", {kTeacherUid, 4});
         EXPECT_EQ(r.manager->badNetworkCount(), 3) << "two entries are no report";
         // A quality of 2 resets the count to 0.
         eosPublish("onNetworkQuality", {kTeacherUid, 2, 6});
         EXPECT_EQ(r.manager->badNetworkCount(), 0);
       }},
      {"a teacher's move message moves the teacher tile; other messages nothing", true,
       [&](Room& r, TileManagerCases&) {
         QSignalSpy moved(r.manager.get(), &XVideoWndMgr::sigUpdateTeacherWndPos);
         // None of these may move the teacher: a JSON array, moveType 2, another uid, and a
         // message with the uid key twice.
         r.manager->recWndPosMsg("[1,2]");
         r.manager->recWndPosMsg(R"({"moveType":2,"uid":9001,"x":1,"y":2,"width":3,"height":4})");
         r.manager->recWndPosMsg(R"({"moveType":1,"uid":2602,"x":1,"y":2,"width":3,"height":4})");
         r.manager->recWndPosMsg(R"({"moveType":1,"uid":9001,"uid":9001,"x":1,"y":2,"width":3,"height":4})");
         EXPECT_EQ(moved.size(), 0);
         EXPECT_TRUE(r.manager->isTeacherAtDefaultPlace());
         // Coordinates are rounded to the nearest integer: 10.6 becomes 11 and 20.4 becomes 20.
         // Size is passed on as given.
         r.manager->recWndPosMsg(R"({"moveType":1,"uid":9001,"x":10.6,"y":20.4,"width":300,"height":200})");
         ASSERT_EQ(moved.size(), 1);
         EXPECT_EQ(moved[0][0].value<XVideoWnd*>(), r.manager->teacherWnd());
         EXPECT_EQ(moved[0][1].toPoint(), QPoint(11, 20));
         EXPECT_EQ(moved[0][2].toSize(), QSize(300, 200));
         EXPECT_FALSE(r.manager->isTeacherAtDefaultPlace());
       }},
      {"pictures of a uid without a tile are freed undrawn", true,
       [&](Room& r, TileManagerCases&) {
         // Counts picture buffers still held, so the case can show that every copy handed in is
         // freed.
         const int before = XVideoFrame::livePictures();
         QImage solid(64, 36, QImage::Format_ARGB32);
         solid.fill(QColor(120, 90, 200));
         testframes::I420Picture picture = testframes::fromImage(solid);
         // A picture for 4444, who has no tile, must be released at once: its Y buffer is cleared
         // and the live count is unchanged.
         XVideoFrame frame = XVideoFrame::copyOf(picture.sdkFrame());
         r.manager->onRenderVideoFrame(4444, frame);
         EXPECT_EQ(frame.yBuffer, nullptr);
         EXPECT_EQ(XVideoFrame::livePictures(), before);
         XVideoFrame drawn = XVideoFrame::copyOf(picture.sdkFrame());
         // A picture for a tile is drawn and then freed, leaving the count where it started.
         r.manager->onRenderVideoFrame(2602, drawn);
         EXPECT_FALSE(r.tile(2602)->lastFrameSize().isEmpty());
         EXPECT_EQ(XVideoFrame::livePictures(), before);
       }},
      {"stopAllStream stops the own camera and preview and mutes every student tile", true,
       [&](Room& r, TileManagerCases&) {
         // The own camera and preview stop, and every seated tile is muted in sound and picture.
         // The teacher tile is expected to stay unmuted.
         r.manager->stopAllStream();
         EXPECT_TRUE(r.tile(kOwnUid)->isCameraMuted());
         EXPECT_TRUE(r.calls().contains("stopPreview 0"));
         for (type_uid uid : seated) {
           EXPECT_TRUE(r.tile(uid)->isAudioMuted()) << uid;
           EXPECT_TRUE(r.tile(uid)->isVideoMuted()) << uid;
         }
         EXPECT_FALSE(r.manager->teacherWnd()->isAudioMuted());
       }},
      {"the microphone notice and the hide-teacher event", true,
       [&](Room& r, TileManagerCases&) {
         // The mute notice reaches a student tile and the teacher tile alike.
         eosPublish("UserMuteAudio", {2602u, true});
         EXPECT_TRUE(r.tile(2602)->isAudioMuted());
         eosPublish("UserMuteAudio", {kTeacherUid, true});
         EXPECT_TRUE(r.manager->teacherWnd()->isAudioMuted());
         r.manager->teacherWnd()->show();
         // false hides the teacher tile; an event with no arguments must be ignored.
         eosPublish("onHideTeacher", {false});
         EXPECT_FALSE(r.manager->teacherWnd()->isVisible());
         eosPublish("onHideTeacher", {});
       }},
  };
  // Each case gets a fresh Room, destroyed before the next starts. SCOPED_TRACE adds the case's
  // name to any failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Room room(server_, c.duplex);
    c.run(room, *this);
  }
}

// --- The camera picture sampler.

class PictureSampler : public TileManagerCases {};

// The JPEG that a save request carried.
QImage uploadedPicture(const devservice::Request& request) {
  // The save request carries the picture as base64 in picData, decoded here as a JPEG.
  const QByteArray jpeg = QByteArray::fromBase64(callerKeys(request).value("picData").toString().toLatin1());
  return QImage::fromData(jpeg, "JPG");
}

TEST_F(PictureSampler, TakesTheTopLeftOfTheOwnCameraWhenTheServiceAsks) {
  // This room's data has no isUploadPic, so the manager is expected to make no sampler.
  Room plain(server_, true);
  EXPECT_EQ(plain.manager->imageCollection(), nullptr) << "no sampler without picture upload";

  XGlobalData* data = XGlobalData::instance();
  // The same room, now with picture upload on. The manager is built by hand in Room's order, since
  // Room's data lacks isUploadPic.
  const QJsonObject doc{{"apphost", QString::fromStdString(server_.baseUrl())},
                        {"isUploadPic", 1},
                        {"liveInfo", QJsonObject{{"liveId", 7301}, {"curGroupId", kGroupId}}},
                        {"sdk", QJsonObject{{"sdkType", 1}, {"duplexMode", 1}}},
                        {"curUserInfo", QJsonObject{{"userUid", qint64(kOwnUid)}}},
                        {"teacherInfo", QJsonObject{{"teacherUid", qint64(kTeacherUid)}}}};
  data->iniLiveRoomData(QString::fromUtf8(QJsonDocument(doc).toJson()));
  QWidget area;
  area.resize(1366, 728);
  ManagerFacade facade(0);
  XVideoWndMgr manager(&area);
  manager.setMediaFacade(&facade);
  manager.createTeacherWnd();
  const QJsonArray groups = seatList(kGroupId, {SeatedStudent(kOwnUid, 0)});
  data->initGroupList(groups);
  manager.setPosition(groups);
  xImageCollection* sampler = manager.imageCollection();
  ASSERT_NE(sampler, nullptr);
  // The first sample waits on a 60000 ms single-shot timer; until it fires, the sampler does not
  // collect.
  auto* first = sampler->findChild<QTimer*>("firstTakeTimer");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isActive());
  EXPECT_EQ(first->interval(), 60000);
  EXPECT_FALSE(sampler->isCollecting());

  // Two colours: the top-left 320 x 180 is red, the rest blue.
  auto twoColours = [](int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < std::min(h, 180); ++y)
      for (int x = 0; x < std::min(w, 320); ++x) image.setPixel(x, y, qRgb(220, 20, 20));
    // The two extra numbers are width and half width rounded up to multiples of 64. For w = 640
    // they are 640 and 320; for w = 160 they are 192 and 128, wider than the picture.
    return testframes::fromImage(image, (w + 63) / 64 * 64, ((w + 1) / 2 + 63) / 64 * 64);
  };
  testframes::I420Picture big = twoColours(640, 360);
  XVideoFrame frame = XVideoFrame::copyOf(big.sdkFrame());
  // Before the first timer fires, a camera picture must not be uploaded.
  manager.onCaptureVideoFrame(frame);
  EXPECT_EQ(server_.requests(kSavePicturePath).size(), 0u) << "not before the first minute";

  // The reply is set before the timer fires, so the upload's answer carries nextTakeTime 5.
  api_->setReply(kSavePicturePath, devservice::ClassroomReply{0, "", R"({"nextTakeTime":5})"});
  expire(first);
  EXPECT_TRUE(sampler->isCollecting());
  frame = XVideoFrame::copyOf(big.sdkFrame());
  // One camera picture ends collecting and is uploaded.
  manager.onCaptureVideoFrame(frame);
  EXPECT_FALSE(sampler->isCollecting());
  ASSERT_TRUE(waitForRequests(kSavePicturePath, 1));
  const QImage taken = uploadedPicture(server_.requests(kSavePicturePath).at(0));
  // The sample is the picture's top-left 320 x 180, the red block of a 640 x 360 frame. The limits
  // allow for JPEG loss.
  ASSERT_EQ(taken.size(), QSize(320, 180));
  const QColor corner = taken.pixelColor(160, 90);
  EXPECT_GT(corner.red(), 180);
  EXPECT_LT(corner.blue(), 60);
  EXPECT_EQ(callerKeys(server_.requests(kSavePicturePath).at(0)).value("liveId").toInt(), 7301);

  // The answer paces the next picture.
  auto* next = sampler->findChild<QTimer*>("nextTakeTimer");
  // The answer arrives asynchronously; 5 becomes a 5000 ms coarse timer for the next sample.
  ASSERT_TRUE(lumtest::processEventsUntil([&] { return next->isActive(); }));
  EXPECT_EQ(next->interval(), 5000);
  EXPECT_EQ(next->timerType(), Qt::CoarseTimer);

  // A camera picture smaller than the sample is taken whole, never read past.
  api_->setReply(kSavePicturePath, devservice::ClassroomReply{0, "", R"({"nextTakeTime":0})"});
  expire(next);
  // At 160 x 90 the picture is smaller than the sample, and the padded layout above tests that no
  // row is read past its end.
  testframes::I420Picture small = twoColours(160, 90);
  frame = XVideoFrame::copyOf(small.sdkFrame());
  manager.onCaptureVideoFrame(frame);
  ASSERT_TRUE(waitForRequests(kSavePicturePath, 2));
  EXPECT_EQ(uploadedPicture(server_.requests(kSavePicturePath).at(1)).size(), QSize(160, 90));

  // No further picture without a positive time; a failed upload or a short time.
  lumtest::settle(100);
  EXPECT_FALSE(next->isActive());
  // A failed status (1) is ignored even with a positive time. A 1-second time starts a precise
  // timer, unlike the coarse one for 5.
  sampler->notified(LUM_HTTP_IMAGE_COLLECTION, 1, R"({"nextTakeTime":9})");
  EXPECT_FALSE(next->isActive());
  sampler->notified(LUM_HTTP_IMAGE_COLLECTION, 0, R"({"nextTakeTime":1})");
  EXPECT_TRUE(next->isActive());
  EXPECT_EQ(next->timerType(), Qt::PreciseTimer);
  // With nextTakeTime given twice, the answer is refused, so the timer keeps its 1000 ms interval.
  sampler->notified(LUM_HTTP_IMAGE_COLLECTION, 0, R"({"nextTakeTime":7,"nextTakeTime":1})");
  EXPECT_EQ(next->interval(), 1000) << "a repeated key is refused";

  // The ZEGO path hands a ready picture.
  expire(next);
  // The ZEGO capture hands a finished image, uploaded at its own 32 x 18.
  manager.onCaptureVideoFrameZ(0, QImage(32, 18, QImage::Format_ARGB32));
  EXPECT_FALSE(sampler->isCollecting());
  ASSERT_TRUE(waitForRequests(kSavePicturePath, 3));
  EXPECT_EQ(uploadedPicture(server_.requests(kSavePicturePath).at(2)).size(), QSize(32, 18));
}

// --- Pictures coming faster than the GUI thread draws them.

// One way pictures reach the manager from an engine thread: the Agora observer's captured or decoded
// pictures, or the ZEGO render callback's own preview or played streams.
struct PicturePath {
  const char* name;
  // Own paths feed only the own uid; remote paths feed the teacher and online students.
  bool own;  // the own camera's pictures (the own tile) rather than a remote user's
  std::function<void(XVideoWndMgr&, type_uid, const QColor&)> hand;
};

// A 64 x 36 picture of one colour.
QImage solidPicture(const QColor& colour) {
  QImage image(64, 36, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

// Hands raw ARGB bytes with only the first stride set. The stream id is the uid as decimal text
// for a played stream, and empty for the own preview.
void handZego(XVideoWndMgr& manager, const QByteArray& streamId, const QColor& colour) {
  const QImage image = solidPicture(colour);
  int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
  manager.externalRenderCallback()->OnVideoDataCallback(image.constBits(), unsigned(image.sizeInBytes()),
                                                        streamId.constData(), image.width(), image.height(), strides);
}

const PicturePath kPicturePaths[] = {
    {"decoded (Agora)", false,
     [](XVideoWndMgr& m, type_uid uid, const QColor& c) {
       testframes::I420Picture picture = testframes::fromImage(solidPicture(c));
       agora::media::VideoFrame frame = picture.sdkFrame();
       m.videoFrameObserver()->onRenderVideoFrame(uint(uid), frame);
     }},
    {"captured (Agora)", true,
     [](XVideoWndMgr& m, type_uid, const QColor& c) {
       testframes::I420Picture picture = testframes::fromImage(solidPicture(c));
       agora::media::VideoFrame frame = picture.sdkFrame();
       m.videoFrameObserver()->onCaptureVideoFrame(frame);
     }},
    {"played stream (ZEGO)", false,
     [](XVideoWndMgr& m, type_uid uid, const QColor& c) { handZego(m, QByteArray::number(qlonglong(uid)), c); }},
    {"own preview (ZEGO)", true, [](XVideoWndMgr& m, type_uid, const QColor& c) { handZego(m, QByteArray(), c); }},
};

// Counts the queued calls that reach an object.
class QueuedCalls : public QObject {
 public:
  // Watches the target's events and counts MetaCall events, the queued invocations. Returning
  // false lets each one through to the target.
  explicit QueuedCalls(QObject& target) { target.installEventFilter(this); }
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MetaCall) ++count;
    return false;
  }
};

// Runs the queued calls that wait for the manager, as the GUI thread does once it gets to them.
void drawWaiting(XVideoWndMgr& manager) { QCoreApplication::sendPostedEvents(&manager, QEvent::MetaCall); }

// From an engine thread while the GUI thread is held: join() returns once every picture was handed.
void handFromEngine(const std::function<void()>& handing) {
  // The GUI thread blocks in join, so nothing is drawn while the engine thread hands its pictures.
  std::thread engine(handing);
  engine.join();
}

XVideoWnd* tileOf(Room& room, type_uid uid) {
  // The teacher's tile is not among the student tiles, so it is fetched separately.
  return uid == kTeacherUid ? room.manager->teacherWnd() : room.tile(uid);
}

// True when the tile's centre pixel is red, as the newest colour (220, 30, 30) is. The older blue
// and green pictures fail the thresholds, and a tile with no picture counts as not red.
bool showsRed(XVideoWnd* tile) {
  const QImage shown = tile->frameImage();
  if (shown.isNull()) return false;
  const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
  return centre.red() > 170 && centre.green() < 80 && centre.blue() < 80;
}

class PicturesFasterThanDrawn : public TileManagerCases {};

// Forty pictures a user handed while the GUI thread draws none: each user has one picture and one queued
// call waiting, and what the tile draws is the user's newest picture.
TEST_F(PicturesFasterThanDrawn, OnlyTheNewestPictureOfEachUserWaits) {
  const QColor older[] = {QColor(20, 40, 200), QColor(30, 190, 60)};
  const QColor newest(220, 30, 30);
  for (const PicturePath& path : kPicturePaths) {
    SCOPED_TRACE(path.name);
    Room room(server_, true);
    // Flushes events posted while the Room was built, so they are neither counted nor mistaken for
    // pictures.
    QCoreApplication::sendPostedEvents();
    const std::vector<type_uid> uids =
        path.own ? std::vector<type_uid>{kOwnUid} : std::vector<type_uid>{kTeacherUid, 2602, 2603, 2606};
    const int before = XVideoFrame::livePictures();
    QueuedCalls calls(*room.manager);
    handFromEngine([&] {
      for (int n = 0; n < 40; ++n) {
        // Pass 39, the last, hands red; earlier passes alternate blue and green. So only the final
        // picture per uid is red.
        for (type_uid uid : uids) path.hand(*room.manager, uid, n == 39 ? newest : older[n % 2]);
      }
    });
    // After 40 pictures per uid, at most one per uid may still be held, since a newer one replaces
    // the last.
    EXPECT_LE(XVideoFrame::livePictures() - before, int(uids.size())) << "pictures waiting";
    drawWaiting(*room.manager);
    // At most one queued call per uid, though each uid was handed 40 pictures.
    EXPECT_LE(calls.count, int(uids.size())) << "queued calls";
    for (type_uid uid : uids) EXPECT_TRUE(showsRed(tileOf(room, uid))) << "the newest picture of " << uid;
    // Once drawn, every held picture is freed.
    EXPECT_EQ(XVideoFrame::livePictures(), before);
  }
}

// A picture that waits while its user leaves (the tile removed, or the user gone offline) is not drawn on
// the user's tile when the user comes back; the next picture is.
TEST_F(PicturesFasterThanDrawn, APictureOfAUserWhoLeftIsNotDrawnWhenTheUserComesBack) {
  const struct Leaving {
    const char* name;
    std::function<void(Room&, type_uid)> leaveAndComeBack;
    // The own student cannot go offline by notice, so only the first way of leaving applies to own
    // paths.
    bool ownToo;
  } leavings[] = {
      {"tile removed, then made again by a seat list",
       [](Room& r, type_uid uid) {
         // Clearing with a group other than the tile's own removes the tile; a seat list then
         // makes it again on seat 1.
         r.manager->clearStuVideos(uid, kGroupId + 1);
         ASSERT_EQ(r.tile(uid), nullptr);
         r.manager->setPosition(seatList(kGroupId, {SeatedStudent(uid, 1)}));
       },
       true},
      {"offline, then a join notice",
       [](Room& r, type_uid uid) {
         // Going offline keeps the tile; the join notice brings it back online on seat 1.
         r.manager->onUserOffline(uid);
         ASSERT_FALSE(r.tile(uid)->isOnline());
         r.manager->userJoin(notice(uint(uid), kGroupId, 1));
       },
       false},
  };
  for (const PicturePath& path : kPicturePaths) {
    for (const Leaving& leaving : leavings) {
      if (path.own && !leaving.ownToo) continue;
      SCOPED_TRACE(std::string(path.name) + ", " + leaving.name);
      Room room(server_, true);
      QCoreApplication::sendPostedEvents();
      const type_uid uid = path.own ? kOwnUid : 2602;
      const int before = XVideoFrame::livePictures();
      // A blue picture is left waiting in the queue while the GUI thread is blocked.
      handFromEngine([&] { path.hand(*room.manager, uid, QColor(20, 40, 200)); });
      leaving.leaveAndComeBack(room, uid);
      // The waiting blue picture is delivered only after the user came back, and the tile must
      // stay blank.
      drawWaiting(*room.manager);
      XVideoWnd* tile = room.tile(uid);
      ASSERT_NE(tile, nullptr);
      ASSERT_TRUE(tile->isOnline());
      EXPECT_TRUE(tile->frameImage().isNull()) << "a picture from before the user left";
      // A red picture handed after the return must show.
      handFromEngine([&] { path.hand(*room.manager, uid, QColor(220, 30, 30)); });
      drawWaiting(*room.manager);
      EXPECT_TRUE(showsRed(tile)) << "the fresh picture";
      EXPECT_EQ(XVideoFrame::livePictures(), before);
    }
  }
}

}  // namespace
