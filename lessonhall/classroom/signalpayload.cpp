/*
 * Reads signalling payloads leniently. parse turns text into an object, and the typed readers hand
 * each key's value to helpers that turn a missing or unfit value into 0 or an empty text.
 */
#include "signalpayload.h"

#include "jsonreading.h"

#include "platform/outsidejson.h"

#include <QJsonDocument>
#include <QVariant>

#include <cmath>
#include <limits>

SignalPayload SignalPayload::parse(const QString& value) {
  const QJsonDocument document = platform::readOutsideJson(value.toUtf8());
  // A null document leaves the payload invalid. A top-level array gives an empty object but still
  // counts as JSON.
  if (document.isNull()) return SignalPayload();
  SignalPayload payload(document.object());
  return payload;
}

int SignalPayload::intOf(const QString& key) const { return signalread::jsonInt32(m_object.value(key)); }
qint32 SignalPayload::num32(const QString& key) const { return livejson::variantInt(m_object.value(key)); }
quint32 SignalPayload::unum32(const QString& key) const {
  return static_cast<quint32>(livejson::variantUInt(m_object.value(key)));
}
qint64 SignalPayload::num64(const QString& key) const { return signalread::variantInt64(m_object.value(key)); }
quint64 SignalPayload::unum64(const QString& key) const { return signalread::variantUInt64(m_object.value(key)); }
QString SignalPayload::text(const QString& key) const { return m_object.value(key).toString(); }
QString SignalPayload::vtext(const QString& key) const {
  const QJsonValue value = m_object.value(key);
  if (value.isString()) return value.toString();
  if (value.isDouble()) {
    const double number = value.toDouble();
    // Example: 1234.0 gives "1234", while 0.5 gives "0.5" using up to 17 significant digits.
    if (std::floor(number) == number && std::fabs(number) < 9.0e15) return QString::number(static_cast<qint64>(number));
    return QString::number(number, 'g', 17);
  }
  return QString();
}

namespace signalread {

int jsonInt32(const QJsonValue& value) {
  if (!value.isDouble()) return 0;
  const double number = value.toDouble();
  // Beyond the range (or not a number) the conversion would be undefined; such a value reads as 0.
  if (!(number > std::numeric_limits<int>::min() - 1.0 && number < std::numeric_limits<int>::max() + 1.0)) return 0;
  return static_cast<int>(number);
}

qint64 variantInt64(const QJsonValue& value) { return livejson::variantInt64(value); }

quint64 variantUInt64(const QJsonValue& value) {
  if (value.isString()) {
    bool ok = false;
    // The whole text must parse, so "12a" or "" gives 0.
    const quint64 number = value.toString().toULongLong(&ok);
    return ok ? number : 0;
  }
  if (value.isDouble()) {
    // Rounds half up (2.5 becomes 3). The upper bound is 2^64, exclusive, and anything below zero
    // reads as 0.
    const double number = std::floor(value.toDouble() + 0.5);
    if (!(number >= 0 && number < 18446744073709551616.0)) return 0;
    return static_cast<quint64>(number);
  }
  if (value.isBool()) return value.toBool() ? 1 : 0;
  return 0;
}

bool isStaleNotice(int timestamp, int beginTime, int diffTime) {
  // Widening to 64 bits keeps beginTime + diffTime from overflowing int. For example, timestamp
  // 100, beginTime 90 and diffTime 20 compare 100 < 110, so the notice is stale.
  return static_cast<qint64>(timestamp) < static_cast<qint64>(beginTime) + diffTime;
}

}  // namespace signalread
