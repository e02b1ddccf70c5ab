#pragma once

#include <QByteArray>
#include <QString>

// What the ZEGO product reads from outside: the application sign of the live-room data and the media side
// information of a played stream.

// The sign as comma-separated hexadecimal byte values ("0x" optional, blanks around a value ignored), the
// low 8 bits of each in order; a trailing comma adds no byte. False, with bytes empty, when a piece is no
// hexadecimal number (an empty piece between two commas included) or nothing is left.
bool parseZegoSign(const QString& text, QByteArray& bytes);

// The text of side information: after its 4 bytes of type, up to the first zero byte or the end, as UTF-8.
// Null (nothing read) when the buffer is shorter than the type.
QString mediaSideText(const unsigned char* buffer, int length);
