// The ZEGO product over the live-room SDK stand-in and devservice's relay with a played teacher: the SDK
// session through the facade, the bus events of its callbacks (read on the GUI thread), the pictures of
// the external render callback, the join and leave notices, the sign and side information readers.
#include "devservice/rtcrelay.h"
#include "devservice/server.h"
#include "eventloopwait.h"
#include "geosobserverscheduler.h"
#include "messagecapture.h"
#include "rtcsim/session.h"
#include "xexternalrendercallback.h"
#include "xglobaldata.h"
#include "xmeidafactory.h"
#include "xzegoobject.h"
#include "xzegoproduct.h"
#include "xzegorecords.h"
#include "zegoinputs.h"
#include "zegoliveroom/externalrender.h"
#include "zegoliveroom/liveroom.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QTemporaryDir>
#include <QVariantList>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

using EventLog = QHash<QString, QList<QVariantList>>;

// Keeps the bus events of one name.
class NamedReceiver : public QObject {
  Q_OBJECT

 public:
  // The reference points into the recorder that parents this receiver, so each receiver is deleted
  // along with the log it writes to.
  NamedReceiver(QString name, EventLog& log, QObject* parent) : QObject(parent), m_name(std::move(name)), m_log(log) {}

 public slots:
  // Appends each delivery's arguments under this receiver's name, in arrival order; the first
  // event of a name creates its list.
  void onEvent(const QVariantList& args) { m_log[m_name].append(args); }

 private:
  QString m_name;
  EventLog& m_log;
};

// Whatever the bus delivers, per event name, on the GUI thread.
class BusRecorder : public QObject {
 public:
  // Subscribes one receiver per name to the bus, each owned by this recorder, so a recorder made
  // inside a loop iteration stops recording when it goes out of scope.
  explicit BusRecorder(const QStringList& names) {
    for (const QString& name : names) {
      eosSubscribe(name.toUtf8().constData(), new NamedReceiver(name, m_events, this),
                   SLOT(onEvent(const QVariantList&)));
    }
  }
  // value() gives an empty list for a name that never fired, without adding it to the log.
  QList<QVariantList> events(const QString& name) const { return m_events.value(name); }
  // Rescans every recorded event of the name on each poll, so an event that arrived before the
  // call also satisfies the match; the limit passed to processEventsUntil is 15000.
  bool waitFor(const QString& name, const std::function<bool(const QVariantList&)>& match) {
    return lumtest::processEventsUntil([&] {
      for (const QVariantList& args : m_events.value(name)) {
        if (match(args)) return true;
      }
      return false;
    }, 15000);
  }

 private:
  // One list of argument lists per event name, filled only by the receivers' slot on the GUI
  // thread.
  EventLog m_events;
};

// The test pattern's uid read from a picture's top rows (64 blocks, bright for 1).
std::optional<quint32> markUid(const QImage& image) {
  // Each of the 64 marks is width / 64 pixels wide; a 320-pixel picture gives 5, sampled at x = 2,
  // 7, 12 and so on in row 4, and a picture narrower than 64 or shorter than 8 pixels yields no
  // uid.
  const int blockWidth = image.width() / 64;
  if (blockWidth < 1 || image.height() < 8) return std::nullopt;
  quint64 bits = 0;
  for (int bit = 0; bit < 64; ++bit) {
    // The first block becomes the most significant bit; a block counts as 1 when its gray value
    // exceeds 125.
    bits = (bits << 1) | (qGray(image.pixel(bit * blockWidth + blockWidth / 2, 4)) > 125 ? 1u : 0u);
  }
  // Only the first 32 blocks carry the uid; the lower 32 bits are dropped.
  return static_cast<quint32>(bits >> 32);
}

// Pictures the render callback said were waiting, taken on the GUI thread.
struct Pictures : QObject {
  explicit Pictures(XExternalRenderCallback& callback) {
    // Each signal carries only a uid; the picture is taken from the callback in the slot, and a
    // take that fails records nothing. The connections use this object as context, so they end
    // when it is destroyed; the callback must outlive it.
    connect(&callback, &XExternalRenderCallback::sigCurVideoFrameZ, this, [this, &callback](qlonglong uid) {
      QImage image;
      if (callback.takeCurVideoFrameZ(image)) own.append({uid, image});
    });
    connect(&callback, &XExternalRenderCallback::sigRemoteVideoFrameZ, this, [this, &callback](qlonglong uid) {
      QImage image;
      if (callback.takeRemoteVideoFrameZ(uid, image)) remote.append({uid, image});
    });
  }
  // Pictures of the local preview, with the uid the callback gave them.
  QList<QPair<qlonglong, QImage>> own;
  // Pictures of played streams, keyed by the uid the callback reported.
  QList<QPair<qlonglong, QImage>> remote;
};

void writeWav(const QString& path, int milliseconds) {
  // 16 kHz mono with 2 bytes per sample; 100 ms gives 16000 * 2 * 100 / 1000 = 3200 bytes of
  // silence.
  const quint32 dataBytes = static_cast<quint32>(16000 * 2 * milliseconds / 1000);
  QByteArray bytes;
  // WAV fields are little-endian, so bytes are appended lowest first.
  auto put32 = [&](quint32 v) { for (int i = 0; i < 4; ++i) bytes.append(char((v >> (8 * i)) & 0xFF)); };
  auto put16 = [&](quint16 v) { bytes.append(char(v & 0xFF)); bytes.append(char(v >> 8)); };
  bytes.append("RIFF");
  // The RIFF size counts everything after this field: the 36 bytes up to the data chunk's payload
  // plus the payload.
  put32(36 + dataBytes);
  bytes.append("WAVEfmt ");
  // Format chunk of 16 bytes: PCM (format 1), one channel, 16000 Hz, 32000 bytes per second, 2
  // bytes per frame, 16 bits per sample.
  put32(16);
  put16(1);
  put16(1);
  put32(16000);
  put32(32000);
  put16(2);
  put16(16);
  bytes.append("data");
  put32(dataBytes);
  bytes.append(QByteArray(int(dataBytes), '\0'));
  QFile file(path);
  // On failure ASSERT_TRUE returns from this function, so no file is written and the calling test
  // records the failure.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A valid sign is comma-separated hexadecimal pieces, each with an optional 0x or 0X prefix and
// surrounding spaces, each giving its low 8 bits as one byte.
TEST(ZegoInputs, SignPiecesAreHexadecimalBytes) {
  struct Case {
    const char* sign;
    bool valid;
    QByteArray bytes;
  } cases[] = {
      {"1,ab,ff", true, QByteArray("\x01\xab\xff", 3)},
      {"0x1,0xab,0xff", true, QByteArray("\x01\xab\xff", 3)},
      {" 0x01 , AB,0XfF ", true, QByteArray("\x01\xab\xff", 3)},
      {"0x1ff,100", true, QByteArray("\xff\x00", 2)},  // the low 8 bits
      {"1,2,", true, QByteArray("\x01\x02", 2)},       // a trailing comma adds no byte
      {"1,,2", false, {}},
      {"1, ,2", false, {}},
      {"xyz", false, {}},
      {"1,0x", false, {}},
      {"1,-2", false, {}},
      {"1,+2", false, {}},
      {"1,2 3", false, {}},
      {"", false, {}},
      {",", false, {}},
      {"ffffffffffffffffff", false, {}},  // no number of 64 bits
  };
  for (const Case& c : cases) {
    // Starting with bytes already present shows that a valid sign replaces them and an invalid one
    // empties them.
    QByteArray bytes("left over");
    EXPECT_EQ(parseZegoSign(QString::fromUtf8(c.sign), bytes), c.valid) << c.sign;
    EXPECT_EQ(bytes, c.bytes) << c.sign;
  }
}

// Each buffer's first 4 bytes are skipped; the text is the UTF-8 that follows, up to the first
// zero byte or the end. Fewer than 4 bytes gives a null string, and exactly 4 gives an empty one.
TEST(ZegoInputs, SideInformationIsReadWithinItsLength) {
  struct Case {
    QByteArray buffer;
    QString text;  // null: nothing read
  } cases[] = {
      {QByteArray("\x00\x00\x03", 3), QString()},
      {QByteArray("\x00\x00\x03\xe9", 4), QString("")},
      {QByteArray("\x00\x00\x03\xe9{\"a\":1}", 11), QString("{\"a\":1}")},
      {QByteArray("\x00\x00\x03\xe9" "ab\0cd", 9), QString("ab")},
      {QByteArray("\x00\x00\x03\xe9", 4) + QString::fromUtf8("你好").toUtf8(), QString::fromUtf8("你好")},
  };
  for (const Case& c : cases) {
    const QString text = mediaSideText(reinterpret_cast<const unsigned char*>(c.buffer.constData()), c.buffer.size());
    // QString() and QString("") compare equal, so null versus empty is checked separately.
    EXPECT_EQ(text.isNull(), c.text.isNull()) << c.buffer.toHex().toStdString();
    EXPECT_EQ(text, c.text) << c.buffer.toHex().toStdString();
  }
  // A null buffer reads nothing, whatever length is given.
  EXPECT_TRUE(mediaSideText(nullptr, 8).isNull());
}

// Cases show the rules: a single user with hashCode 0 is not published on join; uid and hashCode
// may be numbers or strings; a list form publishes students then a nonzero teacher; a single user
// goes offline only with type 1 and a nonzero hashCode; a uid above 32 bits stays whole; malformed
// text or a non-object publishes nothing.
TEST(ZegoProduct, JoinAndLeaveNoticesPublishUsers) {
  struct Case {
    bool join;
    const char* notice;
    QList<qlonglong> uids;  // published, in order
  } cases[] = {
      {true, R"({"uid":5,"hashCode":0})", {}},
      {true, R"({"uid":5,"hashCode":1})", {5}},
      {true, R"({"uid":"6","hashCode":"12"})", {6}},
      {true, R"({"studentUidList":[{"uid":3,"hashCode":9},{"uid":"4"}],"teacherUid":{"uid":9}})", {3, 4, 9}},
      {true, R"({"studentUidList":[],"teacherUid":{"uid":0}})", {}},
      {true, R"({"studentUidList":[{"uid":8589934592}]})", {8589934592LL}},
      {true, "not json", {}},
      {true, "[1,2]", {}},
      {false, R"({"uid":5,"hashCode":1,"type":2})", {}},
      {false, R"({"uid":5,"hashCode":0,"type":1})", {}},
      {false, R"({"uid":5,"hashCode":1,"type":1})", {5}},
      {false, R"({"studentUidList":[{"uid":3}],"teacherUid":{"uid":9}})", {3, 9}},
      {false, R"({"studentUidList":[{"uid":3}],"teacherUid":{"uid":0}})", {3}},
      {false, "{", {}},
  };
  XZegoProduct product;  // without SDK session: notices are still published
  for (const Case& c : cases) {
    // A fresh recorder per case keeps earlier cases' events out of this one.
    BusRecorder bus({"UserJoined", "UserOffline"});
    if (c.join) {
      product.userJoined(QString::fromUtf8(c.notice));
    } else {
      product.userOffline(QString::fromUtf8(c.notice));
    }
    QList<qlonglong> uids;
    for (const QVariantList& args : bus.events(c.join ? "UserJoined" : "UserOffline")) {
      ASSERT_EQ(args.size(), 2);
      // The uid arrives as a 64-bit integer, followed by the same uid as decimal text.
      EXPECT_EQ(args.at(0).userType(), QMetaType::LongLong);
      EXPECT_EQ(args.at(1).toString(), QString::number(args.at(0).toLongLong()));
      uids.append(args.at(0).toLongLong());
    }
    EXPECT_EQ(uids, c.uids) << c.notice;
    // A join never publishes UserOffline, and an offline notice never publishes UserJoined.
    EXPECT_TRUE(bus.events(c.join ? "UserOffline" : "UserJoined").isEmpty()) << c.notice;
  }
}

TEST(ZegoProduct, RenderCallbackCopiesThePictureWithItsStride) {
  XExternalRenderCallback callback;
  Pictures pictures(callback);
  const int width = 3, height = 2, stride = 16;  // 4 bytes of padding per row
  // Two rows of 16 bytes: 12 bytes of three pixels and 4 of padding, all filled with 0x55 except
  // the two marked pixels.
  QByteArray buffer(stride * height, '\x55');
  auto* pixels = reinterpret_cast<quint32*>(buffer.data());
  pixels[0] = 0xFFFF0000u;                // row 0, red
  // stride / 4 is 4 pixels per row, so index 6 is row 1, column 2.
  pixels[stride / 4 + 2] = 0xFF0000FFu;   // row 1, last pixel, blue
  struct Case {
    const char* streamId;
    int stride;
    unsigned int length;
    bool remote;
    qlonglong uid;
    bool delivered;
  } cases[] = {
      {"9", stride, unsigned(buffer.size()), true, 9, true},
      {"", stride, unsigned(buffer.size()), false, 0, true},
      {"abc", stride, unsigned(buffer.size()), false, 0, true},
      {"0", stride, unsigned(buffer.size()), false, 0, true},
      {"9", 8, unsigned(buffer.size()), true, 9, false},           // a stride narrower than the row
      {"9", stride, unsigned(buffer.size() - 1), true, 9, false},  // a buffer shorter than the rows
  };
  for (const Case& c : cases) {
    pictures.own.clear();
    pictures.remote.clear();
    // Only the first plane's stride is used for the packed RGB picture.
    int strides[4] = {c.stride, 0, 0, 0};
    QByteArray sent = buffer;
    callback.OnVideoDataCallback(reinterpret_cast<const unsigned char*>(sent.constData()), c.length, c.streamId, width,
                                 height, strides);
    sent.fill('\0');  // the SDK's buffer is reused once the callback returns
    const auto& got = c.remote ? pictures.remote : pictures.own;
    // A delivered case yields exactly one picture: a numeric nonzero stream id goes to remote
    // under that uid, while an empty, non-numeric or "0" id goes to own under uid 0. A stride
    // below 3 * 4 = 12 bytes, or a length below stride * height, yields none.
    EXPECT_EQ(pictures.own.size() + pictures.remote.size(), c.delivered ? 1 : 0) << c.streamId;
    if (!c.delivered || got.isEmpty()) continue;
    EXPECT_EQ(got.front().first, c.uid);
    const QImage& image = got.front().second;
    EXPECT_EQ(image.size(), QSize(width, height));
    EXPECT_EQ(image.pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(image.pixel(2, 1), 0xFF0000FFu);
    // The untouched middle pixel of row 1 still reads 0x55 in every byte, so rows were copied as
    // raw bytes from their stride offsets after the buffer was zeroed.
    EXPECT_EQ(image.pixel(1, 1), 0x55555555u);
  }
}

class ZegoRoom : public ::testing::Test {
 protected:
  void SetUp() override {
    // The relay is installed before the server starts, and its URL is exported before any SDK
    // session is made in a test.
    relay_ = devservice::installRtcRelay(server_);
    server_.start();
    ::setenv("LUM_RTC_RELAY", devservice::rtcRelayUrl(server_).c_str(), 1);
    teacher_.sdk = "zego";
    teacher_.channel = "room-7";
    teacher_.uid = 9;
    // The played teacher, uid 9, is in room-7 before the classroom joins.
    ASSERT_TRUE(relay_->addParticipant(teacher_));
    XGlobalData::instance()->setCurUid(42);
    // As the tile manager does at the classroom's start, whatever the SDK type.
    ZEGO::EXTERNAL_RENDER::EnableExternalRender(true, ZEGO::EXTERNAL_RENDER::DECODE_RGB_SERIES);
    ZEGO::EXTERNAL_RENDER::SetExternalRenderCallback(&render_);
  }
  void TearDown() override {
    ZEGO::LIVEROOM::UnInitSDK();
    // The callback pointer is cleared after the SDK ends and before render_, a fixture member, is
    // destroyed.
    ZEGO::EXTERNAL_RENDER::SetExternalRenderCallback(nullptr);
    ZEGO::EXTERNAL_RENDER::EnableExternalRender(false, ZEGO::EXTERNAL_RENDER::DECODE_RGB_SERIES);
    relay_->stop();
    server_.stop();
  }

  XExternalRenderCallback render_;
  // Declared after render_, so it is built from a constructed callback and destroyed before it.
  Pictures pictures_{render_};
  devservice::Server server_;
  std::shared_ptr<devservice::RtcRelay> relay_;
  devservice::RtcParticipant teacher_;
};

TEST_F(ZegoRoom, ThePlayedTeacherReachesTheClassroomThroughTheBus) {
  BusRecorder bus({"UserJoined", "CallBackMediaMessage", "AudioVolumeLevel", "sigRecordAudioFrame",
                   "onAudioEffectFinished", "onPlayFaild"});
  lumtest::MessageCapture capture;
  XMeidaFactory facade;
  facade.create(2, "3003", "0x01,0xab,0xff");
  ASSERT_NE(facade.product(), nullptr);
  EXPECT_TRUE(facade.setLogFile(QTemporaryDir().path() + "/zegolog"));
  // Uid 42 matches the current uid set in SetUp.
  ASSERT_TRUE(facade.joinChannel("room-7", 42, ""));
  facade.startPreview(0);
  ASSERT_TRUE(facade.startPublishing(0x5A5A, 42));
  EXPECT_EQ(facade.createDataStream(), 1);
  // The relay's record of this join shows the appId and room given to the facade.
  ASSERT_TRUE(relay_->waitForJoins(1, std::chrono::seconds(10)));
  const devservice::RtcJoin join = relay_->joins().front();
  EXPECT_EQ(join.sdk, "zego");
  EXPECT_EQ(join.appId, "3003");
  EXPECT_EQ(join.channel, "room-7");
  EXPECT_EQ(join.uid, 42u);

  // The SDK has the teacher's stream once the room lists it (logged by the ZEGO object).
  ASSERT_TRUE(lumtest::processEventsUntil([&] { return capture.saw("ZegoStreamUpdateType: 2001 9"); }));
  // A nonzero hashCode makes the join notice publish.
  facade.userJoined(R"({"uid":9,"hashCode":77})");
  ASSERT_EQ(bus.events("UserJoined").size(), 1);
  EXPECT_EQ(bus.events("UserJoined").front(), (QVariantList{qlonglong(9), QString("9")}));
  EXPECT_EQ(facade.playRemoteStream(9, 0, 1, 0), 1);

  // Pictures: the teacher's under its uid, the own preview under 0, each with its sender's pattern.
  ASSERT_TRUE(lumtest::processEventsUntil([&] { return !pictures_.remote.isEmpty() && !pictures_.own.isEmpty(); }));
  EXPECT_EQ(pictures_.remote.front().first, 9);
  // The remote picture carries the teacher's pattern uid 9; the own picture, listed under 0,
  // carries the sender's uid 42.
  EXPECT_EQ(markUid(pictures_.remote.front().second), 9u);
  EXPECT_EQ(pictures_.remote.front().second.size(), QSize(320, 180));
  EXPECT_EQ(pictures_.own.front().first, 0);
  EXPECT_EQ(markUid(pictures_.own.front().second), 42u);

  // Side information: the teacher's message object as the classroom's message text.
  ASSERT_TRUE(relay_->sendMessage("zego", "room-7", 9, R"({"messageType":1,"msg":"翻到第3页"})"));
  // The message event has three arguments: the teacher's uid twice as text, then text containing
  // the message.
  ASSERT_TRUE(bus.waitFor("CallBackMediaMessage", [](const QVariantList& args) {
    return args.size() == 3 && args.at(0) == QString("9") && args.at(1) == QString("9") &&
           args.at(2).toString().contains(QString::fromUtf8("翻到第3页"));
  }));

  // Sound levels of the teacher's stream and of the capture, four times the SDK's.
  ASSERT_TRUE(bus.waitFor("AudioVolumeLevel", [](const QVariantList& args) {
    const auto levels = args.value(0).value<XZegoSoundLevelsPtr>();
    // Each level event lists one stream; the teacher's must exceed 100.
    return levels && levels->size() == 1 && levels->front().streamId == "9" && levels->front().level > 100;
  }));
  ASSERT_TRUE(bus.waitFor("AudioVolumeLevel", [](const QVariantList& args) {
    const auto levels = args.value(0).value<XZegoSoundLevelsPtr>();
    // The capture's level is near 127, within 4.
    return levels && levels->size() == 1 && levels->front().streamId == "42" &&
           qAbs(levels->front().level - 127.0f) < 4.0f;
  }));

  // Recorded audio as the speech engines take it: 10 ms of 44.1 kHz mono.
  ASSERT_TRUE(bus.waitFor("sigRecordAudioFrame", [](const QVariantList&) { return true; }));
  const auto frame = bus.events("sigRecordAudioFrame").front().value(0).value<XZegoAudioFramePtr>();
  ASSERT_TRUE(frame);
  // 10 ms at 44100 Hz is 441 samples; at 16 bits in one channel that is 882 bytes of PCM.
  EXPECT_EQ(frame->samples, 441);
  EXPECT_EQ(frame->bitDepth, 16);
  EXPECT_EQ(frame->channels, 1);
  EXPECT_EQ(frame->sampleRate, 44100);
  EXPECT_EQ(frame->pcm.size(), 882);

  // An effect plays to its end.
  QTemporaryDir folder;
  writeWav(folder.filePath("chime.wav"), 100);
  // Effect id 5 plays the 100 ms file once; the finish event carries the same id.
  EXPECT_EQ(facade.playEffect(5, folder.filePath("chime.wav").toUtf8().constData(), 0, 1.0, 0.0, 100, false), 1);
  ASSERT_TRUE(bus.waitFor("onAudioEffectFinished", [](const QVariantList& args) { return args == QVariantList{5}; }));

  // A stream nobody publishes.
  EXPECT_EQ(facade.playRemoteStream(77, 0, 1, 0), 1);
  ASSERT_TRUE(bus.waitFor("onPlayFaild", [](const QVariantList& args) { return args == QVariantList{QString("77")}; }));
}

TEST_F(ZegoRoom, SentMessagesReachAnotherMemberAsSideInformation) {
  struct Member : rtcsim::SessionListener {
    void onStreamMessage(uint32_t uid, uint32_t streamId, const std::string& payload) override {
      // The lock guards received between the session's callback and the test's reads.
      QMutexLocker lock(&mutex);
      // Only messages from uid 42 on stream 0 count.
      if (uid == 42 && streamId == 0) received.append(QByteArray::fromStdString(payload));
    }
    QMutex mutex;
    QList<QByteArray> received;
  } member;
  rtcsim::SessionConfig config;
  config.relayUrl = devservice::rtcRelayUrl(server_);
  config.sdk = "zego";
  config.appId = "3003";
  config.channel = "room-7";
  config.uid = 77;
  rtcsim::Session other(config, member);
  other.start();

  XZegoProduct product;
  product.init("3003", "1,2,3");
  ASSERT_TRUE(product.joinChannel("room-7", 42, ""));
  ASSERT_TRUE(product.startPublishing(0, 42));
  ASSERT_EQ(product.createDataStream(), 1);
  // Three members: the played teacher 9, this member 77 and the product 42.
  ASSERT_TRUE(relay_->waitForMembers("zego", "room-7", 3, std::chrono::seconds(10)));
  const QJsonObject message{{"messageId", 3}, {"msg", QString::fromUtf8("你好")}};
  // The session needs its join before anything it sends goes out.
  ASSERT_TRUE(lumtest::processEventsUntil([&] {
    // The message is resent on every poll until one arrives, so several copies may be received;
    // only the first is checked.
    product.sendJsonMessage(message);
    QMutexLocker lock(&member.mutex);
    return !member.received.isEmpty();
  }));
  {
    QMutexLocker lock(&member.mutex);
    // The payload is the object's indented JSON text.
    EXPECT_EQ(member.received.front(), QJsonDocument(message).toJson(QJsonDocument::Indented));
  }
  other.close();
}

TEST_F(ZegoRoom, VideoProfilesSetTheCameraOrNothing) {
  XZegoProduct product;
  // Without init there is no SDK session, so the call returns -99.
  EXPECT_EQ(product.setVideoProfile(20), -99);  // no SDK session
  product.init("3003", "0x01");
  product.startPreview(0);
  struct Case {
    int profile;
    int result;
    QSize picture;
  } cases[] = {{20, 1, {480, 360}}, {15, 15, {480, 360}}, {10, 1, {320, 180}}, {15, 15, {320, 180}}};
  for (const Case& c : cases) {
    // Profile 20 gives 480x360 and 10 gives 320x180, each returning 1; 15 returns 15 and leaves
    // the picture size as it was.
    EXPECT_EQ(product.setVideoProfile(c.profile), c.result) << c.profile;
    // Pictures made after the change show its size.
    lumtest::processEventsUntil([] { return false; }, 200);
    pictures_.own.clear();
    ASSERT_TRUE(lumtest::processEventsUntil([&] { return pictures_.own.size() >= 2; })) << c.profile;
    EXPECT_EQ(pictures_.own.back().second.size(), c.picture) << c.profile;
  }
}

TEST_F(ZegoRoom, AnUnusableSignStartsNoSessionAndIsNotLogged) {
  lumtest::MessageCapture capture;
  XZegoProduct product;
  product.init("3003", "0x01,,0x5e");
  // The rejected sign is reported without its pieces.
  EXPECT_TRUE(capture.saw("application sign"));
  EXPECT_FALSE(capture.saw("0x5e"));
  // The empty piece makes the sign invalid, so no session exists to join with.
  EXPECT_FALSE(product.joinChannel("room-7", 42, ""));  // InitSDK was not called
  // A trailing comma adds no byte, so this sign is valid.
  product.init("3003", "0x01,0x5e,");
  EXPECT_TRUE(product.joinChannel("room-7", 42, ""));
}

TEST_F(ZegoRoom, InitTwiceEndsTheFirstSessionAndReleaseLeavesNoCallback) {
  BusRecorder bus({"AudioVolumeLevel"});
  auto product = std::make_unique<XZegoProduct>();
  product->init("3003", "1");
  // QPointer becomes null once the object it watches is deleted.
  QPointer<XZegoObject> first = product->zegoObject();
  ASSERT_TRUE(product->joinChannel("room-7", 42, ""));
  ASSERT_TRUE(relay_->waitForMembers("zego", "room-7", 2, std::chrono::seconds(10)));
  product->init("3003", "2");
  QPointer<XZegoObject> second = product->zegoObject();
  EXPECT_NE(first, second);
  // Only the teacher remains, so the first session has left the room.
  ASSERT_TRUE(relay_->waitForMembers("zego", "room-7", 1, std::chrono::seconds(10)));  // the first left
  // Runs pending deleteLater deletions, which this check needs before first reads null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  ASSERT_TRUE(product->joinChannel("room-7", 42, ""));
  ASSERT_TRUE(relay_->waitForMembers("zego", "room-7", 2, std::chrono::seconds(10)));

  product.reset();  // as at the program's end: the SDK session ends with it
  // Unlike the first object, the second is gone right after the product is destroyed, with no
  // deferred-delete pass.
  EXPECT_TRUE(second.isNull());
  // After the session ends, logging in fails.
  EXPECT_FALSE(ZEGO::LIVEROOM::LoginRoom("room-7", 1, "nihao"));
  ASSERT_TRUE(relay_->waitForMembers("zego", "room-7", 1, std::chrono::seconds(10)));
  // What the session published before it ended is already queued for this thread: take it first.
  QCoreApplication::processEvents();
  // Events queued before the end are counted; the wait of 300 that follows must add none.
  const int seen = bus.events("AudioVolumeLevel").size();
  lumtest::processEventsUntil([] { return false; }, 300);
  EXPECT_EQ(bus.events("AudioVolumeLevel").size(), seen);
}

}  // namespace

#include "zegoproduct_test.moc"
