/*
 * Reads the 30-byte header at fixed byte offsets and searches for the text's zero byte only within
 * the frame. It then writes the six members by hand in name order, the same order Qt gives an
 * object's keys.
 */
#include "streammessagedecoder.h"

#include "platform/jsonstring.h"

#include <QByteArray>

#include <cstdint>
#include <cstring>

namespace {

constexpr int kHeaderSize = 30;

// Folds width bytes most significant first: 01 02 gives 0x0102, which is 258, and a width of 8
// fills the 64 bits exactly.
uint64_t readBigEndian(const unsigned char* bytes, int width) {
  uint64_t value = 0;
  for (int i = 0; i < width; ++i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

QString decodeStreamMessage(const char* frame, int length) {
  if (!frame || length < kHeaderSize) return QString();
  const auto* bytes = reinterpret_cast<const unsigned char*>(frame);

  int64_t messageId = static_cast<int64_t>(readBigEndian(bytes, 4));
  // The 32-bit id is read as two's complement: FF FF FF FF gives 4294967295, and subtracting 2^32
  // leaves -1.
  if (messageId >= 0x80000000LL) messageId -= 0x100000000LL;
  const unsigned messageType = bytes[4];
  const uint64_t senderUid = readBigEndian(bytes + 5, 8);
  const uint64_t receiverUid = readBigEndian(bytes + 13, 8);
  const unsigned ackType = bytes[21];

  const char* text = frame + kHeaderSize;
  // length is at least 30 here, so this cannot wrap; a frame of exactly 30 bytes leaves 0 bytes
  // and an empty text.
  const size_t available = static_cast<size_t>(length - kHeaderSize);
  const void* end = std::memchr(text, 0, available);
  const size_t textLength = end ? static_cast<size_t>(static_cast<const char*>(end) - text) : available;
  const QString data = QString::fromUtf8(text, static_cast<int>(textLength));

  // Written by hand in the layout of Qt's indented JSON, because Qt's JSON numbers are doubles and
  // would round uids beyond 2^53.
  QByteArray out = "{\n";
  out.append("    \"ackType\": ").append(QByteArray::number(ackType)).append(",\n");
  out.append("    \"dUid\": ").append(QByteArray::number(static_cast<qulonglong>(receiverUid))).append(",\n");
  out.append("    \"data\": ");
  // The text through QString, so that bytes that are no UTF-8 reach the JSON as U+FFFD.
  out.append(QByteArray::fromStdString(platform::jsonString(data.toUtf8().toStdString())));
  out.append(",\n");
  out.append("    \"messageId\": ").append(QByteArray::number(static_cast<qlonglong>(messageId))).append(",\n");
  out.append("    \"messageType\": ").append(QByteArray::number(messageType)).append(",\n");
  out.append("    \"sUid\": ").append(QByteArray::number(static_cast<qulonglong>(senderUid))).append("\n");
  out.append("}\n");
  return QString::fromUtf8(out);
}
