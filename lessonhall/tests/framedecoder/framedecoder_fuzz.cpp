// Fuzz target of the in-band frame decoder: any bytes must decode without reading outside them, and
// every frame from the header on must give a JSON object whose text is the frame's text.
#include "streammessagedecoder.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT_MAX) return 0;
  const char* frame = reinterpret_cast<const char*>(data);
  const QString text = decodeStreamMessage(frame, static_cast<int>(size));
  if (size < 30) {
    if (!text.isEmpty()) __builtin_trap();
    return 0;
  }
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject() || document.object().size() != 6) {
    __builtin_trap();
  }
  const void* end = std::memchr(frame + 30, 0, size - 30);
  const size_t length = end ? static_cast<size_t>(static_cast<const char*>(end) - (frame + 30)) : size - 30;
  if (document.object().value("data").toString() != QString::fromUtf8(frame + 30, static_cast<int>(length))) {
    __builtin_trap();
  }
  return 0;
}
