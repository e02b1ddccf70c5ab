/*
 * Checks the stream message encoder's frame layout byte by byte, and the facade's message layer:
 * message ids, the history of sent messages, and the acknowledgement tick that resends history to
 * the product. The encoder tests compare upper-case hex slices of a frame against expected bytes.
 * The facade tests use RecordingFacade so the product's calls and sent frames can be read back,
 * and MessageCapture to check logged lines. Each facade test first calls resetMessageHistory to
 * set the history and the next id it relies on.
 */
#include "recordingproduct.h"
#include "streammessagedecoder.h"
#include "streammessageencoder.h"
#include "xglobaldata.h"

#include "messagecapture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Builds a message with the six keys the encoder reads; the uids are strings, so tests can pass
// non-numbers and values beyond 32 bits.
QJsonObject messageObject(int id, int type, const QString& sUid, const QString& dUid, int ack, const QString& msg) {
  return QJsonObject{{"messageId", id}, {"messageType", type}, {"sUid", sUid},
                     {"dUid", dUid},    {"ackType", ack},      {"msg", msg}};
}

// Hex with a space between bytes, the form in which the cases spell their expected bytes.
QByteArray hex(const QByteArray& bytes) { return bytes.toHex(' ').toUpper(); }

TEST(StreamMessageEncoder, FieldsLandAtTheirOffsets) {
  // The id is four big-endian bytes at offset 0, so 258 = 0x0102 gives 00 00 01 02 and -1 gives FF
  // FF FF FF. Type 0x104 keeps only its low byte 04 at offset 4. The addressee 4294967296 = 2^32
  // gives 00 00 00 01 00 00 00 00 at offset 13.
  struct Case {
    const char* name;
    QJsonObject message;
    int offset;
    QByteArray bytes;  // hex
  } cases[] = {
      {"unnumbered id", messageObject(-1, 3, "5", "0", 0, "x"), 0, "FF FF FF FF"},
      {"id", messageObject(258, 3, "5", "0", 1, "x"), 0, "00 00 01 02"},
      {"type low bits", messageObject(0, 0x104, "5", "0", 1, "x"), 4, "04"},
      {"uid 1", messageObject(0, 3, "1", "0", 1, "x"), 5, "00 00 00 00 00 00 00 01"},
      {"addressee", messageObject(0, 3, "1", "4294967296", 1, "x"), 13, "00 00 00 01 00 00 00 00"},
      {"negative uid", messageObject(0, 3, "-2", "0", 1, "x"), 5, "FF FF FF FF FF FF FF FE"},
      {"uid not a number", messageObject(0, 3, "12ab", " ", 1, "x"), 5,
       "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {"ack type", messageObject(0, 3, "1", "0", 1, "x"), 21, "01"},
      {"reserved", messageObject(0, 3, "1", "0", 1, "x"), 22, "30 30 30 30 30 30 30 30"},
      {"payload and zero", messageObject(0, 3, "1", "0", 1, "\xC3\xA9t\xC3\xA9"), 30, "C3 A9 74 C3 A9 00"},
  };
  for (const Case& c : cases) {
    const QByteArray frame = encodeStreamMessage(c.message);
    // Expected hex has three characters per byte and no trailing space, so (length + 1) / 3 is the
    // byte count: "04" gives (2 + 1) / 3 = 1.
    const int size = (c.bytes.size() + 1) / 3;
    EXPECT_EQ(hex(frame.mid(c.offset, size)), c.bytes) << c.name;
    // The 30 header bytes (4 id, 1 type, 8 + 8 uids, 1 ack, 8 reserved) and a closing zero, plus
    // the UTF-8 payload: "x" gives 32, and the five-byte accented payload gives 36.
    EXPECT_EQ(frame.size(), 31 + c.message.value("msg").toString().toUtf8().size()) << c.name;
  }
}

TEST(StreamMessageEncoder, AnEmptyMessageMakesAThirtyOneByteFrameEndingInZero) {
  // With an empty payload only the header and the closing zero remain, so byte 30 is the zero.
  const QByteArray frame = encodeStreamMessage(messageObject(-1, 2, "0", "0", 0, ""));
  ASSERT_EQ(frame.size(), 31);
  EXPECT_EQ(frame.at(30), '\0');
}

TEST(StreamMessageEncoder, TheDecoderReadsTheFrameBack) {
  // Multibyte UTF-8 text inside the payload checks that the decoder returns it unchanged under the
  // key "data".
  const QString payload = QString::fromUtf8("{\"cmd\":\"page\",\"text\":\"\xE4\xBD\xA0\xE5\xA5\xBD\"}");
  const QByteArray frame =
      encodeStreamMessage(messageObject(17, 3, "9007199254740993", "0", 1, payload));
  const QJsonObject decoded = QJsonDocument::fromJson(decodeStreamMessage(frame.constData(), frame.size()).toUtf8()).object();
  EXPECT_EQ(decoded.value("messageId").toInt(), 17);
  EXPECT_EQ(decoded.value("messageType").toInt(), 3);
  EXPECT_EQ(decoded.value("ackType").toInt(), 1);
  EXPECT_EQ(decoded.value("dUid").toInt(), 0);
  EXPECT_EQ(decoded.value("data").toString(), payload);
  // A uid beyond a double's exact range keeps all 64 bits both ways.
  EXPECT_EQ(hex(frame.mid(5, 8)), QByteArray("00 20 00 00 00 00 00 01"));
  // 9007199254740993 is 2^53 + 1, which has no exact double; comparing as a 64-bit integer catches
  // a loss in the last bit.
  EXPECT_EQ(decoded.value("sUid").toVariant().toLongLong(), Q_INT64_C(9007199254740993));
}

TEST(MessageLayer, AStudentsSendMessageOnlyLogs) {
  // Precondition: the global role is student; this test does not set it.
  ASSERT_FALSE(XGlobalData::instance()->isTeacher());
  RecordingFacade facade;
  facade.create(1, "app", "");
  facade.resetMessageHistory(1);
  XGlobalData::instance()->setCurMsgId(1);
  // Clearing what create recorded leaves only what the sends below cause.
  facade.made->calls.clear();
  lumtest::MessageCapture capture;

  // resetMessageHistory(1) left ids 0 and 1 and a next id of 2. Neither ack type adds history,
  // moves the counter or reaches the product; only the log shows the id 2 the message would have
  // had.
  for (int ackType : {1, 0}) facade.sendMessage(3, 42, 0, "{\"cmd\":1}", ackType);
  facade.sendHeartbeat();

  EXPECT_EQ(facade.nextMessageId(), 2);
  EXPECT_EQ(facade.messageHistory().size(), 2);
  EXPECT_EQ(XGlobalData::instance()->getCurMsgId(), 1);
  EXPECT_TRUE(facade.made->calls.isEmpty()) << facade.made->calls.join(", ").toStdString();
  EXPECT_TRUE(capture.saw("[ XIMManager ][ sendMessage ]")) << capture.messages().join('\n').toStdString();
  EXPECT_TRUE(capture.saw("curMsgID:  2 {\"cmd\":1}")) << capture.messages().join('\n').toStdString();
}

TEST(MessageLayer, ResetLeavesPlaceholdersUpToTheLastId) {
  RecordingFacade facade;
  // Fills ids 0 to 2 with placeholders of type 0, uids 0, ack 1 and empty msg, and sets the next
  // id to 3.
  facade.resetMessageHistory(2);
  const QStringList history = facade.messageHistory();
  ASSERT_EQ(history.size(), 3);
  for (int i = 0; i < 3; ++i) {
    const QJsonObject entry = QJsonDocument::fromJson(history.at(i).toUtf8()).object();
    EXPECT_EQ(entry, (QJsonObject{{"messageId", i}, {"messageType", 0}, {"sUid", 0}, {"dUid", 0},
                                  {"ackType", 1}, {"msg", ""}}))
        << i;
  }
  EXPECT_EQ(facade.nextMessageId(), 3);

  // A negative last id empties the history and restarts numbering at 0.
  facade.resetMessageHistory(-1);
  EXPECT_TRUE(facade.messageHistory().isEmpty());
  EXPECT_EQ(facade.nextMessageId(), 0);
}

TEST(MessageLayer, WithNothingPendingTheAcknowledgementTickSendsNothing) {
  RecordingFacade facade;
  facade.create(1, "app", "");
  // History of ids 0 to 3 and no acknowledgement received, so the tick has nothing to resend.
  facade.resetMessageHistory(3);
  facade.made->calls.clear();
  facade.onToSendACKMessage();
  EXPECT_TRUE(facade.made->calls.isEmpty());
}

// The acknowledgement path runs on the restored history, whatever the role.
TEST(MessageLayer, AMissingIdResendsTheLaterHistoryAsFramesOnTheNextTick) {
  RecordingFacade facade;
  facade.create(1, "app", "");
  facade.resetMessageHistory(3);
  facade.made->calls.clear();
  lumtest::MessageCapture capture;

  // Acks arrive out of order, 2 and then 1, and 1 once more; the repeated 1 is logged as a
  // repetition.
  facade.ackMessageReceived(2);
  facade.ackMessageReceived(1);
  facade.ackMessageReceived(1);
  EXPECT_TRUE(capture.saw("ackMsgId repetition!"));
  facade.onToSendACKMessage();

  // Two frames, ids 2 and 3; both are 31 bytes, because placeholder entries have an empty msg.
  ASSERT_EQ(facade.made->frames.size(), 2);
  for (int i = 0; i < 2; ++i) {
    const QByteArray& frame = facade.made->frames.at(i);
    EXPECT_EQ(frame.size(), 31);
    EXPECT_EQ(hex(frame.left(4)), QByteArray(i == 0 ? "00 00 00 02" : "00 00 00 03"));
  }
  // Resending neither grows the history nor moves the counter: still ids 0 to 3 and a next id of
  // 4.
  EXPECT_EQ(facade.messageHistory().size(), 4);
  EXPECT_EQ(facade.nextMessageId(), 4);
  facade.onToSendACKMessage();
  EXPECT_EQ(facade.made->frames.size(), 2) << "nothing pending any more";
}

TEST(MessageLayer, FifteenOutstandingMessagesAreNotSentAgain) {
  RecordingFacade facade;
  facade.create(1, "app", "");
  // Fifteen entries, ids 0 to 14; after an ack of 0 the tick sends no frame and logs the limit
  // error instead.
  facade.resetMessageHistory(14);
  facade.made->calls.clear();
  lumtest::MessageCapture capture;
  facade.ackMessageReceived(0);
  facade.onToSendACKMessage();
  EXPECT_TRUE(facade.made->frames.isEmpty());
  EXPECT_TRUE(capture.saw("error : ack message num >= 15!"));
}

}  // namespace
