/*
 * Packs one JSON message into the frame for the data stream. Header fields go big-endian at fixed
 * offsets: id at 0, type at 4, sUid at 5, dUid at 13, ack at 21, padding from 22. The UTF-8
 * payload follows.
 */
#include "streammessageencoder.h"

#include <QtEndian>

#include <algorithm>

namespace {

constexpr int kHeaderLength = 30;

qint64 uidOf(const QJsonObject& message, const char* key) {
  bool ok = false;
  const qint64 uid = message.value(QLatin1String(key)).toString().toLongLong(&ok, 10);
  // A missing or non-numeric uid text gives 0 instead of failing.
  return ok ? uid : 0;
}

}  // namespace

QByteArray encodeStreamMessage(const QJsonObject& message) {
  const QByteArray payload = message.value(QStringLiteral("msg")).toString().toUtf8();
  // The extra byte stays zero and ends the payload. For example, a five-byte "hello" gives a
  // 36-byte frame.
  QByteArray frame(kHeaderLength + payload.size() + 1, '\0');
  uchar* out = reinterpret_cast<uchar*>(frame.data());
  qToBigEndian<qint32>(static_cast<qint32>(message.value(QStringLiteral("messageId")).toInt()), out);
  out[4] = static_cast<uchar>(message.value(QStringLiteral("messageType")).toInt() & 0xFF);
  qToBigEndian<qint64>(uidOf(message, "sUid"), out + 5);
  qToBigEndian<qint64>(uidOf(message, "dUid"), out + 13);
  out[21] = static_cast<uchar>(message.value(QStringLiteral("ackType")).toInt() & 0xFF);
  // Bytes 22 to 29 hold the ASCII digit '0', not zero bytes.
  std::fill(out + 22, out + kHeaderLength, static_cast<uchar>('0'));
  std::copy(payload.constBegin(), payload.constEnd(), frame.begin() + kHeaderLength);
  return frame;
}
