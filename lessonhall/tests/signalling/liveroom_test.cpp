// The classroom window in a room of the local RTC relay over the real media layer: the in-band frames of
// the teacher the relay plays keep their order, the acknowledgement probe is answered through the service,
// and the camera sampler uploads a picture of the stand-in camera.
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
#include "messagecapture.h"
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
#include <cstdlib>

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
