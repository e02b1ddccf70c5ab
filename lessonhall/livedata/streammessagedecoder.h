#pragma once

#include <QString>

// Reads one in-band message frame received over the media connection's data stream: a 30-byte header
// (big-endian message id, type, sender and receiver uid, acknowledgement type, 8 bytes of the sender's)
// followed by a UTF-8 text ended by a zero byte. The result is the frame as indented JSON with the
// members "ackType", "dUid", "data", "messageId", "messageType" and "sUid", or "" when the frame is
// shorter than the header. Only the length bytes of frame are read; a text without its zero byte runs to
// the end of the frame, and invalid UTF-8 becomes replacement characters. Uids keep all 64 bits.
QString decodeStreamMessage(const char* frame, int length);
