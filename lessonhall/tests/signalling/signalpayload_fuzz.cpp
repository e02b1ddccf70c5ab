#include "signalpayload.h"

#include <QJsonValue>
#include <QString>

#include <cstddef>
#include <cstdint>

// Pushed signals, in-band messages and snapshot texts, read the way the classroom reads them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
  const SignalPayload payload = SignalPayload::parse(text);
  for (const QString& key : payload.object().keys()) {
    payload.intOf(key);
    payload.num32(key);
    payload.unum32(key);
    payload.num64(key);
    payload.unum64(key);
    payload.text(key);
    payload.vtext(key);
    const SignalPayload inner(payload.objectOf(key));
    for (const QString& innerKey : inner.object().keys()) inner.unum64(innerKey);
    for (const QJsonValue& element : payload.arrayOf(key)) signalread::variantInt64(element);
    // In-band content and snapshot content are JSON inside a text.
    SignalPayload::parse(payload.text(key));
  }
  return 0;
}
