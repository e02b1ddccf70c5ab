/*
 * Tests decodeStreamMessage on frames built by frame(): a 30-byte big-endian header followed by
 * the text bytes. decodeExact copies each frame into a heap block of exactly its size, so a read
 * past the end is caught. Expected results are the indented JSON Qt writes, with keys in
 * alphabetical order.
 */
#include "streammessagedecoder.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Fields in wire order, 4+1+8+8+1 bytes; frame() adds 8 more, making the 30-byte header.
struct Header {
  uint32_t messageId = 0;
  uint8_t messageType = 0;
  uint64_t senderUid = 0;
  uint64_t receiverUid = 0;
  uint8_t ackType = 0;
};

// Most significant byte first: value 0x102 with width 4 appends 00 00 01 02.
void appendBigEndian(QByteArray& out, uint64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) out.append(static_cast<char>((value >> (8 * i)) & 0xff));
}

QByteArray frame(const Header& header, const QByteArray& tail) {
  QByteArray out;
  appendBigEndian(out, header.messageId, 4);
  out.append(static_cast<char>(header.messageType));
  appendBigEndian(out, header.senderUid, 8);
  appendBigEndian(out, header.receiverUid, 8);
  out.append(static_cast<char>(header.ackType));
  out.append(QByteArray(8, '\xAA'));  // the sender's own bytes, never read
  out.append(tail);
  return out;
}

// Decodes from a heap block of exactly the frame's size, so reading past it is caught.
QString decodeExact(const QByteArray& bytes) {
  // An empty frame still gets a one-byte block, but the size passed stays 0.
  std::unique_ptr<char[]> block(new char[bytes.size() ? bytes.size() : 1]);
  std::memcpy(block.get(), bytes.constData(), bytes.size());
  return decodeStreamMessage(block.get(), bytes.size());
}

// Keys alphabetical, four-space indent, closing newline, matching QJsonDocument::Indented output.
QString expected(const std::string& ack, const std::string& dUid, const std::string& data, const std::string& id,
                 const std::string& type, const std::string& sUid) {
  return QString::fromStdString("{\n    \"ackType\": " + ack + ",\n    \"dUid\": " + dUid + ",\n    \"data\": " + data +
                                ",\n    \"messageId\": " + id + ",\n    \"messageType\": " + type +
                                ",\n    \"sUid\": " + sUid + "\n}\n");
}

// Worked values: id 0x102 gives 258; sender 0x100000005 gives 4294967301. The message id reads as
// signed 32-bit, so 0xFFFFFFFE gives -2 and 0x80000000 gives -2147483648, while UIDs stay
// unsigned. The text stops at its first zero byte ("ab") or at the frame end ("abc"), and invalid
// UTF-8 becomes U+FFFD.
TEST(FrameDecoder, FramesDecodeToTheirExactTexts) {
  struct Case {
    const char* name;
    QByteArray frame;
    QString text;
  } cases[] = {
      {"greeting", frame({0x00000102, 3, 123456, 0, 1}, QByteArray("hi", 3)),
       expected("1", "0", "\"hi\"", "258", "3", "123456")},
      {"uid beyond 32 bits", frame({1, 0, 0x0000000100000005ULL, 0, 0}, QByteArray(1, '\0')),
       expected("0", "0", "\"\"", "1", "0", "4294967301")},
      {"negative id", frame({0xFFFFFFFEu, 0, 0, 0, 0}, QByteArray(1, '\0')),
       expected("0", "0", "\"\"", "-2", "0", "0")},
      {"header only", frame({7, 9, 5, 6, 2}, QByteArray()), expected("2", "6", "\"\"", "7", "9", "5")},
      {"embedded zero", frame({0, 0, 0, 0, 0}, QByteArray("ab\0cd\0", 6)),
       expected("0", "0", "\"ab\"", "0", "0", "0")},
      {"no terminator", frame({0, 0, 0, 0, 0}, QByteArray("abc")), expected("0", "0", "\"abc\"", "0", "0", "0")},
      {"invalid UTF-8", frame({0, 0, 0, 0, 0}, QByteArray("a\xff" "b\xc3", 4)),
       expected("0", "0", "\"a\xef\xbf\xbd" "b\xef\xbf\xbd\"", "0", "0", "0")},
      {"extremes", frame({0x80000000u, 255, UINT64_MAX, 0x8000000000000001ULL, 255}, QByteArray("{\"k\":1}", 8)),
       expected("255", "9223372036854775809", "\"{\\\"k\\\":1}\"", "-2147483648", "255", "18446744073709551615")},
      {"escapes", frame({0, 0, 0, 0, 0}, QByteArray("\"\\\n\t\x01/", 6)),
       expected("0", "0", "\"\\\"\\\\\\n\\t\\u0001/\"", "0", "0", "0")},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeExact(c.frame), c.text) << c.name;
}

// Under 30 bytes, a negative length or a null pointer gives an empty string, while exactly 30
// bytes decodes.
TEST(FrameDecoder, FramesShorterThanTheHeaderGiveNothing) {
  const QByteArray full = frame({1, 2, 3, 4, 5}, QByteArray("x", 2));
  for (int length : {0, 1, 21, 29}) EXPECT_EQ(decodeExact(full.left(length)), QString()) << length;
  EXPECT_EQ(decodeStreamMessage(full.constData(), -1), QString());
  EXPECT_EQ(decodeStreamMessage(nullptr, 40), QString());
  EXPECT_FALSE(decodeExact(full.left(30)).isEmpty());
}

TEST(FrameDecoder, TextIsWrittenAsQtWritesIndentedJson) {
  const QByteArray texts[] = {
      "plain",
      "\"quoted\" \\ back",
      QByteArray("\x01\x02\x08\x0c\x0d\x1f\x7f", 7),
      "课件第 3 页",
      "emoji \xf0\x9f\x98\x80",
      "line\nbreak\ttab",
      "\xed\xa0\x80 lone surrogate",
      "\xc0\xaf overlong",
  };
  for (const QByteArray& text : texts) {
    // 9007199254740992 is 2^53, which a double holds exactly, so the reference object's sUid
    // matches the decoded one.
    const Header header{42, 6, 9007199254740992ULL, 77, 1};
    QJsonObject object;
    object["messageId"] = 42;
    object["messageType"] = 6;
    object["sUid"] = 9007199254740992.0;
    object["dUid"] = 77;
    object["ackType"] = 1;
    object["data"] = QString::fromUtf8(text);
    EXPECT_EQ(decodeExact(frame(header, text)), QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)))
        << text.toStdString();
  }
}

// Zero bytes become 0x01 so the text always runs to the frame end; lengths 30 through 300 are each
// decoded.
TEST(FrameDecoder, EveryFrameFromTheHeaderOnDecodesToAnObject) {
  // Every length from the header on, text without a terminator, arbitrary bytes.
  QByteArray bytes;
  for (int i = 0; i < 300; ++i) bytes.append(static_cast<char>((i * 37 + 11) & 0xff));
  for (int length = 30; length <= bytes.size(); ++length) {
    QByteArray part = bytes.left(length);
    part.replace('\0', '\x01');
    const QString text = decodeExact(part);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << length;
    EXPECT_EQ(document.object().size(), 6) << length;
    EXPECT_EQ(document.object().value("data").toString(), QString::fromUtf8(part.mid(30))) << length;
  }
}

}  // namespace
