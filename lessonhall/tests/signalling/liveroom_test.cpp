// The classroom window in a room of the local RTC relay over the real media layer: the in-band frames of
// the teacher the relay plays keep their order, the acknowledgement probe is answered through the service,
// the teacher's commands on both routes hold under a dropped long connection, repeats, gaps and jumps, and
// the camera sampler uploads a picture of the stand-in camera.
#include "signallingroom.h"

#include "apianswers.h"
#include "seattiles.h"

#include "agorartc/testing/calllog.h"
#include "devservice/classroomapi.h"
#include "devservice/longconnection.h"
#include "devservice/rtcrelay.h"
#include "devservice/server.h"
#include "eventloopwait.h"
#include "lumlivenetmgr.h"
#include "lumrequestids.h"
#include "messagecapture.h"
#include "platform/netadapters.h"
#include "platform/outsidejson.h"
#include "xglobaldata.h"
#include "ximagecollection.h"
#include "xmeidafactory.h"
#include "xvideownd.h"
#include "xvideowndmgr.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

using lumtest::MessageCapture;
using lumtest::processEventsUntil;

namespace {

const char kCookie[] = "lumuss-cookie-0123456789abcdef";
constexpr int kLiveId = 2002;
constexpr quint64 kOwnUid = 7001;
constexpr uint32_t kTeacherUid = 9001;
constexpr int kGroupId = 3;
const char kTransferPath[] = "/tidal-bayhall/room/transferdata";
const char kSavePicturePath[] = "/tidal-bayhall/room/savestreampic";

QJsonObject outsideObject(const std::string& text) {
  return platform::readOutsideJson(QByteArray::fromStdString(text)).object();
}

class RelayRoom : public ::testing::Test {
 protected:
  void SetUp() override {
    api_ = devservice::installClassroomApi(server_);
    longConnection_ = devservice::installLongConnection(server_);
    relay_ = devservice::installRtcRelay(server_);
    server_.start();
    ::setenv("LUM_RTC_RELAY", devservice::rtcRelayUrl(server_).c_str(), 1);
    const QString document =
        QString(R"({"apphost":"%1","lumuss":"%2","isUploadPic":1,"liveInfo":{"liveId":%3,"courseId":88,)"
                R"("beginTime":1000,"diffTime":50,"curGroupId":%4,"smallStreamId":12},"curUserInfo":{"userUid":%5},)"
                R"("teacherInfo":{"teacherUid":%6},"sdk":{"sdkType":1,"duplexMode":1,"token":"t0ken",)"
                R"("appId":"0123456789abcdef0123456789abcdef"}})")
            .arg(QString::fromStdString(server_.baseUrl()), kCookie)
            .arg(kLiveId)
            .arg(kGroupId)
            .arg(kOwnUid)
            .arg(kTeacherUid);
    XGlobalData::instance()->iniLiveRoomData(document);
    XGlobalData::instance()->resetConnectMicInfo();
    LUMLiveNetMgr::instance()->setLiveId(kLiveId);
    requestsMade().clear();
    // The own seat, so that the own camera has its tile.
    const QJsonObject groups{{"groupList", lumtest::seatList(kGroupId, {lumtest::SeatedStudent(kOwnUid, 0)})}};
    api_->setReply("/tidal-bayhall/room/getposition",
                   {0, "", QJsonDocument(groups).toJson(QJsonDocument::Compact).toStdString()});
  }
  void TearDown() override {
    EXPECT_TRUE(answers_.waitForAll(server_, requestsMade())) << "answers of the case's requests still on their way";
    LUMLiveNetMgr::disconnectScsServer();
    QApplication::closeAllWindows();
    relay_->stop();
  }

  // The window over the real RTC facade, joined to its channel of the relay; the channel's name.
  std::string enter(SignallingRoom& room) {
    room.mediaFacade = &facade_;
    room.initRoom();
    if (!relay_->waitForJoins(1, std::chrono::seconds(30))) return {};
    return relay_->joins().front().channel;
  }

  ApiAnswers answers_;
  devservice::Server server_;
  std::shared_ptr<devservice::ClassroomApi> api_;
  std::shared_ptr<devservice::LongConnection> longConnection_;
  std::shared_ptr<devservice::RtcRelay> relay_;
  XMeidaFactory facade_;
};

// The actions the in-band order decides; the set-up's own (the attend, the seats, a restored state) are left
// out, since they come as the service answers.
QStringList orderActions(const QStringList& actions) {
  static const QStringList names{"jsCommand",   "transferData", "jsH5NextPageRQ", "getMediaPlayback",
                                 "getimage",    "jsPullImage",  "jsSynchMessage", "jsH5PrevPageRQ"};
  QStringList kept;
  for (const QString& action : actions) {
    if (names.contains(action.section(' ', 0, 0))) kept << action;
  }
  return kept;
}

struct FrameRow {
  const char* what;
  const char* message;  // the played teacher's message object
  QStringList expected;
  int lastAfter;
  int lostAfter;
};

TEST_F(RelayRoom, TheRelaysTeacherSendsInBandFramesThatKeepTheirOrderAndItsProbeIsAnswered) {
  SignallingRoom room;
  const std::string channel = enter(room);
  ASSERT_FALSE(channel.empty()) << "the window did not join the relay";
  devservice::RtcParticipant teacher;
  teacher.channel = channel;
  teacher.uid = kTeacherUid;
  ASSERT_TRUE(relay_->addParticipant(teacher));

  const QString page = R"({"page":1})";
  const QString ack = QString::fromUtf8(
      QJsonDocument(QJsonObject{{"curMsgId", 5}, {"type", 3}, {"uid", qint64(kOwnUid)}}).toJson());
  const FrameRow rows[] = {
      {"the first ordered message is taken whatever its id",
       R"({"messageType":1,"messageId":5,"ackType":1,"msg":"{\"page\":1}"})", {"jsCommand " + page}, 5, 0},
      {"the probe as the next id is answered",
       R"({"messageType":2,"messageId":6,"ackType":1,"msg":""})", {"transferData 2002 " + ack + " 9001"}, 5, 0},
      {"a classroom command turns the page",
       R"({"messageType":3,"messageId":6,"ackType":1,"msg":"{\"commandType\":33,\"pageTurn\":2,\"data\":7}"})",
       {"jsH5NextPageRQ 7"}, 6, 0},
      {"a duplicate", R"({"messageType":1,"messageId":6,"ackType":1,"msg":"{\"page\":1}"})", {}, 6, 0},
      {"two lost: asked for, the state pulled",
       R"({"messageType":1,"messageId":9,"ackType":1,"msg":"{\"page\":1}"})",
       {"getMediaPlayback 2002 7001 6", "getimage 2002", "jsPullImage"}, 6, 2},
      {"command 34 does nothing, the sequence moves",
       R"({"messageType":3,"messageId":7,"ackType":1,"msg":"{\"commandType\":34,\"pageTurn\":1,\"data\":2}"})", {},
       7, 2},
      {"a jump over ten pulls the state and is routed",
       R"({"messageType":1,"messageId":19,"ackType":1,"msg":"{\"page\":1}"})",
       {"getimage 2002", "jsPullImage", "jsCommand " + page}, 7, 2},
      {"an unordered message is routed", R"({"messageType":9,"ackType":0,"msg":"{\"data\":\"q\"}"})",
       {"jsSynchMessage q"}, 7, 2},
  };
  MessageCapture capture;
  int sent = 0;
  for (const FrameRow& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(relay_->sendMessage("agora", channel, kTeacherUid, row.message));
    ++sent;
    ASSERT_TRUE(processEventsUntil([&] { return MessageCapture::messages().filter("MSG ID: ").size() == sent; }, 30000))
        << "the frame did not arrive";
    EXPECT_EQ(orderActions(room.taken()), row.expected);
    EXPECT_EQ(room.lastMessageId(), row.lastAfter);
    EXPECT_EQ(room.lostMessageCount(), row.lostAfter);
  }
  // Every frame came from the teacher's uid through the RTC layer.
  EXPECT_EQ(MessageCapture::messages().filter("not the teacher's message").size(), 0);

  // The acknowledgement reached the service for the teacher.
  ASSERT_TRUE(processEventsUntil([&] { return !server_.requests(kTransferPath).empty(); }, 30000));
  const std::vector<devservice::Request> transfers = server_.requests(kTransferPath);
  ASSERT_EQ(transfers.size(), 1u);
  const QJsonObject body = outsideObject(transfers.front().body);
  EXPECT_EQ(body.value("liveId").toString(), "2002");
  EXPECT_EQ(body.value("toUids").toArray(), QJsonArray{double(kTeacherUid)});
  const QJsonObject answer = outsideObject(body.value("data").toString().toStdString());
  EXPECT_EQ(answer, (QJsonObject{{"curMsgId", 5}, {"type", 3}, {"uid", qint64(kOwnUid)}}));
  EXPECT_EQ(devservice::checkClassroomRequest(transfers.front()), "");
}

// Holds the answers of one path of the classroom API until the test lets them go. The answer is the API's
// reply when it is let go, so the service's state may move on meanwhile.
class HeldAnswers {
 public:
  HeldAnswers(devservice::Server& server, std::shared_ptr<devservice::ClassroomApi> api, const std::string& path)
      : state_(std::make_shared<State>()) {
    std::shared_ptr<State> state = state_;
    server.route("POST", path, [state, api, path](const devservice::Request&) {
      {
        std::unique_lock<std::mutex> lock(state->mutex);
        state->changed.wait(lock, [&] { return !state->holding; });
      }
      return devservice::Response::json(R"({"errNo":0,"data":)" + api->reply(path).data + "}");
    });
  }
  ~HeldAnswers() { release(); }
  HeldAnswers(const HeldAnswers&) = delete;
  HeldAnswers& operator=(const HeldAnswers&) = delete;

  void hold() { set(true); }
  void release() { set(false); }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
  };
  void set(bool holding) {
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      state_->holding = holding;
    }
    state_->changed.notify_all();
  }
  std::shared_ptr<State> state_;
};

// The service's saved state as its snapshot answer: the teacher's camera and microphone on, nobody muted.
std::string snapshotAnswer(int curMsgId, const QJsonObject& videoInfo) {
  const QJsonObject state{{"curMsgId", curMsgId},
                          {"teacherInfo", QJsonObject{{"cameraStatus", 1}, {"micStatus", 1}}},
                          {"forbiddentalk", QJsonObject{{"uid", 0}, {"status", 1}}},
                          {"videoInfo", videoInfo}};
  const QString content = QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact));
  return QJsonDocument(QJsonObject{{"content", content}}).toJson(QJsonDocument::Compact).toStdString();
}

// What the teacher's commands made the page, the player, the window and the service do (the restored
// state's mutes and tiles left out).
QStringList commandActions(const QStringList& actions) {
  static const QStringList names{"jsCommand",         "jsH5NextPageRQ",        "jsH5PrevPageRQ", "jsTeachingCmd",
                                 "jsVideoControl",    "showVideoPlayerWnd",    "deleteWebVideoPlayer",
                                 "getMediaPlayback",  "getimage",              "jsPullImage",    "transferData"};
  QStringList kept;
  for (const QString& action : actions) {
    if (names.contains(action.section(' ', 0, 0))) kept << action;
  }
  return kept;
}

// The long connection dropped and restored while the teacher pushes, in-band gaps and jumps with the
// snapshot answers held back and let go in between, repeats on both routes, and a classmate's frame: each
// command is acted on once where the order allows it, twice only where both routes or both video paths
// carry it.
TEST_F(RelayRoom, TheTeachersCommandsThroughDropsRepeatsGapsAndJumps) {
  platform::setNetworkConnectedCheck([] { return true; });
  struct NetworkCheckReset {
    ~NetworkCheckReset() { platform::setNetworkConnectedCheck({}); }
  } networkCheckReset;
  MessageCapture capture;
  HeldAnswers snapshots(server_, api_, "/tidal-bayhall/room/getimage");
  SignallingRoom room;
  const std::string channel = enter(room);
  ASSERT_FALSE(channel.empty()) << "the window did not join the relay";
  ASSERT_TRUE(processEventsUntil([&] { return longConnection_->openConnections() == 1; }))
      << "the long connection did not open";
  devservice::RtcParticipant teacher;
  teacher.channel = channel;
  teacher.uid = kTeacherUid;
  ASSERT_TRUE(relay_->addParticipant(teacher));
  room.actions.clear();

  auto push = [&](unsigned long msgId, int sigNo, const std::string& data) {
    const int before = room.deliveredIds.count(sigNo);
    EXPECT_EQ(longConnection_->push({devservice::pushItem(kLiveId, msgId, sigNo, data)}), 1u);
    return processEventsUntil([&] { return room.deliveredIds.count(sigNo) > before; });
  };
  auto inBand = [&](uint32_t from, int messageType, int messageId, const QString& msg) {
    const QString message = QString::fromUtf8(
        QJsonDocument(QJsonObject{{"messageType", messageType}, {"messageId", messageId}, {"ackType", 1}, {"msg", msg}})
            .toJson(QJsonDocument::Compact));
    const QString seen = from == kTeacherUid ? "MSG ID: " : "not the teacher's message";
    const int before = MessageCapture::messages().filter(seen).size();
    EXPECT_TRUE(relay_->sendMessage("agora", channel, from, message.toStdString()));
    return processEventsUntil([&] { return MessageCapture::messages().filter(seen).size() > before; }, 30000);
  };
  auto getimages = [&] { return server_.requests("/tidal-bayhall/room/getimage").size(); };
  const QString page = R"({"page":1})";

  // The long connection: an item, the connection dropped and back, the service sends the item again
  // (the last msg_id drops it) and goes on.
  ASSERT_TRUE(push(1, LUM_SCS_ID_PAGETURN, R"({"pageTurn":2,"data":3})"));
  EXPECT_EQ(commandActions(room.taken()), QStringList{"jsH5NextPageRQ 3"});
  const size_t welcomes = longConnection_->welcomes();
  ASSERT_GT(longConnection_->dropConnections(), 0u);
  ASSERT_TRUE(processEventsUntil([&] { return longConnection_->welcomes() > welcomes; }, 60000)) << "no reconnect";
  ASSERT_TRUE(longConnection_->waitForOpenConnections(1, std::chrono::seconds(30)));
  EXPECT_EQ(longConnection_->push({devservice::pushItem(kLiveId, 1, LUM_SCS_ID_PAGETURN, R"({"pageTurn":2,"data":3})")}),
            1u);
  ASSERT_TRUE(processEventsUntil([] { return MessageCapture::saw("repeat msg_id=1"); })) << "the repeat did not come";
  ASSERT_TRUE(push(2, LUM_SCS_ID_CLEARALL, R"({"cmdType":2,"px":3,"color":"#ff0000"})"));
  EXPECT_EQ(commandActions(room.taken()), QStringList{"jsTeachingCmd 2 #ff0000 3"});
  EXPECT_EQ(getimages(), 0u) << "a reconnect while the network is there pulls no state";

  // In band: a gap of 3 asks for the missed messages and pulls the state; the state (up to 4) comes in the
  // middle of the gap, the late 5 and the 6 sent again go on from it.
  ASSERT_TRUE(inBand(kTeacherUid, 1, 1, page));
  ASSERT_TRUE(inBand(kTeacherUid, 1, 2, page));
  EXPECT_EQ(commandActions(room.taken()), (QStringList{"jsCommand " + page, "jsCommand " + page}));
  snapshots.hold();
  api_->setReply("/tidal-bayhall/room/getimage", {0, "", snapshotAnswer(4, QJsonObject{{"control", 0}})});
  ASSERT_TRUE(inBand(kTeacherUid, 1, 6, page));
  EXPECT_EQ(commandActions(room.taken()),
            (QStringList{"getMediaPlayback 2002 7001 2", "getimage 2002", "jsPullImage"}));
  EXPECT_EQ(room.lastMessageId(), 2);
  EXPECT_EQ(room.lostMessageCount(), 3);
  ASSERT_TRUE(server_.waitForRequests("/tidal-bayhall/room/getimage", 1, std::chrono::seconds(30)));
  snapshots.release();
  ASSERT_TRUE(processEventsUntil([&] { return room.lastMessageId() == 4; })) << "the state was not restored";
  EXPECT_EQ(room.gapStartMessageId(), 2);
  ASSERT_TRUE(inBand(kTeacherUid, 1, 5, page));
  ASSERT_TRUE(inBand(kTeacherUid, 1, 6, page));
  EXPECT_EQ(commandActions(room.taken()), (QStringList{"jsCommand " + page, "jsCommand " + page}));
  EXPECT_EQ(room.lastMessageId(), 6);
  EXPECT_EQ(room.gapStartMessageId(), 0);

  // A jump of 12 opens the video and pulls the state; sent again while the sequence jumps it is dropped (a
  // second open would restart the video); the next jumping message, a video control, pulls again and
  // reaches the open player twice (once as the video signal, once directly). The held states restore the
  // sequence, which goes on.
  snapshots.hold();
  const QString video = R"({"commandType":37,"control":1,"videourl":"u1"})";
  const QString control = R"({"action":"pause"})";
  ASSERT_TRUE(inBand(kTeacherUid, 3, 18, video));
  EXPECT_EQ(commandActions(room.taken()), (QStringList{"getimage 2002", "jsPullImage", "showVideoPlayerWnd u1 false"}));
  ASSERT_TRUE(inBand(kTeacherUid, 3, 18, video));
  EXPECT_EQ(commandActions(room.taken()), QStringList());
  EXPECT_TRUE(MessageCapture::saw("repeated message while the sequence jumps, dropped"));
  ASSERT_TRUE(inBand(kTeacherUid, 4, 19, control));
  EXPECT_EQ(commandActions(room.taken()), (QStringList{"getimage 2002", "jsPullImage", "jsVideoControl " + control,
                                                       "jsVideoControl " + control}));
  EXPECT_EQ(room.lastMessageId(), 6);
  ASSERT_TRUE(server_.waitForRequests("/tidal-bayhall/room/getimage", 3, std::chrono::seconds(30)));
  api_->setReply("/tidal-bayhall/room/getimage",
                 {0, "", snapshotAnswer(19, QJsonObject{{"control", 1}, {"videourl", "u1"}})});
  MessageCapture::clear();
  snapshots.release();
  ASSERT_TRUE(processEventsUntil([&] {
    return MessageCapture::messages().filter("LUM_HTTP_ID_GET_IMAGEINFO m_pImageObject=").size() == 2;
  })) << "the two states did not come";
  EXPECT_EQ(room.lastMessageId(), 19);
  // Each restore applies the state's playing video (the real window keeps the same video playing).
  EXPECT_EQ(commandActions(room.taken()), (QStringList{"showVideoPlayerWnd u1 false", "showVideoPlayerWnd u1 false"}));
  ASSERT_TRUE(inBand(kTeacherUid, 1, 20, page));
  EXPECT_EQ(commandActions(room.taken()), QStringList{"jsCommand " + page});
  EXPECT_EQ(room.lastMessageId(), 20);

  // The same command on both routes is acted on by both.
  ASSERT_TRUE(push(3, LUM_SCS_ID_PAGETURN, R"({"pageTurn":1,"data":9})"));
  ASSERT_TRUE(inBand(kTeacherUid, 3, 21, R"({"commandType":33,"pageTurn":1,"data":9})"));
  EXPECT_EQ(commandActions(room.taken()), (QStringList{"jsH5PrevPageRQ 9", "jsH5PrevPageRQ 9"}));

  // A classmate's frame commands nothing and leaves the sequence.
  devservice::RtcParticipant classmate;
  classmate.channel = channel;
  classmate.uid = 7002;
  ASSERT_TRUE(relay_->addParticipant(classmate));
  ASSERT_TRUE(inBand(classmate.uid, 1, 22, page));
  EXPECT_EQ(commandActions(room.taken()), QStringList());
  EXPECT_EQ(room.lastMessageId(), 21);

  // What reached the service: one playback request, three state pulls.
  EXPECT_EQ(server_.requests("/tidal-bayhall/message/getmediaplayback").size(), 1u);
  EXPECT_EQ(getimages(), 3u);
}

// The top-left picture's mark blocks read back from a decoded picture (the mark is 64 blocks across the
// camera picture's width, bright for 1; the first 32 carry the sender's uid).
uint32_t uidOfMark(const QImage& picture, int cameraWidth) {
  const int block = cameraWidth / 64;
  uint32_t uid = 0;
  for (int bit = 0; bit < 32; ++bit) {
    const QRgb rgb = picture.pixel(bit * block + block / 2, 4);
    const int luma = (66 * qRed(rgb) + 129 * qGreen(rgb) + 25 * qBlue(rgb) + 128) / 256 + 16;
    uid = (uid << 1) | (luma > 125 ? 1u : 0u);
  }
  return uid;
}

TEST_F(RelayRoom, TheFirstPictureTheSamplerUploadsIsAJpegOfTheOwnStandInCamera) {
  agorartc::testing::startRecordingCalls();
  SignallingRoom room;
  ASSERT_FALSE(enter(room).empty()) << "the window did not join the relay";
  XVideoWndMgr* tiles = room.videoWndMgr();
  ASSERT_NE(tiles, nullptr);
  xImageCollection* sampler = tiles->imageCollection();
  ASSERT_NE(sampler, nullptr);
  // The join attended the room, whose seats give the own camera its tile; its pictures come.
  ASSERT_TRUE(processEventsUntil(
      [&] {
        XVideoWnd* own = tiles->getCurVideoWnd(kOwnUid);
        return own && !own->lastFrameSize().isEmpty();  // set by the tile's first drawn picture
      },
      60000))
      << "no picture of the own camera on its tile";
  // The camera's picture size is the engine's encoder setting.
  QSize camera;
  for (const std::string& line : agorartc::testing::calls()) {
    const QStringList parts = QString::fromStdString(line).split(' ');
    if (parts.size() > 1 && parts[0] == "setVideoEncoderConfiguration") {
      const QStringList size = parts[1].split('x');
      camera = QSize(size.value(0).toInt(), size.value(1).toInt());
    }
  }
  ASSERT_FALSE(camera.isEmpty()) << "the engine was given no picture size";
  EXPECT_FALSE(sampler->isCollecting());
  EXPECT_TRUE(server_.requests(kSavePicturePath).empty()) << "nothing before the first minute";

  // The first minute is over.
  auto* first = sampler->findChild<QTimer*>("firstTakeTimer");
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->isActive());
  EXPECT_EQ(first->interval(), 60000);
  first->stop();
  ASSERT_TRUE(QMetaObject::invokeMethod(first, "timeout", Qt::DirectConnection));
  // The next picture of the camera is taken: the event loop turns while the upload is awaited.
  ASSERT_TRUE(processEventsUntil([&] { return !server_.requests(kSavePicturePath).empty(); }, 30000));
  const devservice::Request upload = server_.requests(kSavePicturePath).front();
  EXPECT_EQ(devservice::checkClassroomRequest(upload), "");
  const QJsonObject body = outsideObject(upload.body);
  EXPECT_EQ(body.value("liveId").toInt(), kLiveId);
  const QByteArray jpeg = QByteArray::fromBase64(body.value("picData").toString().toLatin1());
  ASSERT_GT(jpeg.size(), 3);
  EXPECT_EQ(jpeg.left(3), QByteArray("\xFF\xD8\xFF", 3)) << "a JPEG starts with its SOI marker";
  EXPECT_EQ(jpeg.right(2), QByteArray("\xFF\xD9", 2)) << "and ends with its EOI marker";
  const QImage picture = QImage::fromData(jpeg, "JPG");
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), camera.boundedTo(QSize(320, 180)));
  // It is the stand-in camera's picture of this student.
  EXPECT_EQ(uidOfMark(picture, camera.width()), kOwnUid);
}

}  // namespace
