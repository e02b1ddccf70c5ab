#pragma once

#include <QByteArray>
#include <QJsonObject>

// Builds the in-band frame of one message object for the media connection's data stream: a 30-byte header
// (big-endian "messageId" as 32 bits, low 8 bits of "messageType", "sUid" and "dUid" as signed 64-bit
// numbers read from their decimal texts, 0 when not a number, low 8 bits of "ackType", eight ASCII "0"),
// then "msg" as UTF-8 and a zero byte. The frame is always the payload length plus 31 bytes.
QByteArray encodeStreamMessage(const QJsonObject& message);
