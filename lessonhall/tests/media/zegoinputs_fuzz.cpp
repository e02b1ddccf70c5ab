// Fuzz target of the ZEGO product's readers of outside input: any bytes read as side information stay
// within their length and stop at the first zero byte; as a sign text, a valid result has one byte per
// piece and an invalid one leaves no bytes.
#include "zegoinputs.h"

#include <QByteArray>
#include <QString>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT_MAX) return 0;
  const QString text = mediaSideText(data, static_cast<int>(size));
  if (size < 4) {
    if (!text.isNull()) __builtin_trap();
  } else {
    const void* end = std::memchr(data + 4, 0, size - 4);
    const size_t length = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - (data + 4)) : size - 4;
    if (text != QString::fromUtf8(reinterpret_cast<const char*>(data + 4), static_cast<int>(length))) __builtin_trap();
  }

  QByteArray bytes("left over");
  const QString sign = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
  if (parseZegoSign(sign, bytes)) {
    QString trimmed = sign.trimmed();
    if (trimmed.endsWith(QLatin1Char(','))) trimmed.chop(1);
    if (bytes.size() != trimmed.count(QLatin1Char(',')) + 1) __builtin_trap();
  } else if (!bytes.isEmpty()) {
    __builtin_trap();
  }
  return 0;
}
