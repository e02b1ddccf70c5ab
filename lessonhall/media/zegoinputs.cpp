/*
 * Converts two outside inputs into Qt values: a comma-separated list of hexadecimal byte values
 * into raw bytes, and the text part of a media side-information buffer. The two functions are
 * independent and share no state.
 */
#include "zegoinputs.h"

#include <QStringList>

#include <algorithm>

bool parseZegoSign(const QString& text, QByteArray& bytes) {
  bytes.clear();
  QStringList pieces = text.split(QLatin1Char(','));
  // A lone empty text stays one empty piece and so fails below, while "0x1f," splits into "0x1f"
  // and "" and keeps the one byte.
  if (!pieces.isEmpty() && pieces.last().trimmed().isEmpty() && pieces.size() > 1) pieces.removeLast();
  for (const QString& raw : pieces) {
    QString piece = raw.trimmed();
    if (piece.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) piece = piece.mid(2);
    bool ok = false;
    const qulonglong value = piece.toULongLong(&ok, 16);
    // toULongLong takes a sign and blanks of its own; a byte value is hexadecimal digits only.
    const bool digitsOnly = !piece.isEmpty() && std::all_of(piece.begin(), piece.end(), [](QChar c) {
      return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
             (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    });
    if (!ok || !digitsOnly) {
      bytes.clear();
      return false;
    }
    // Example: "0x1ff" parses to 0x1FF and keeps 0xFF.
    bytes.append(static_cast<char>(value & 0xFF));
  }
  return !bytes.isEmpty();
}

QString mediaSideText(const unsigned char* buffer, int length) {
  constexpr int kTypeBytes = 4;
  if (!buffer || length < kTypeBytes) return QString();
  const char* text = reinterpret_cast<const char*>(buffer) + kTypeBytes;
  const int available = length - kTypeBytes;
  int size = 0;
  while (size < available && text[size] != '\0') ++size;
  return QString::fromUtf8(text, size);
}
