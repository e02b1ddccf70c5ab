#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QtGlobal>

// One signalling payload (a long-connection signal, an HTTP result or an in-band command) read the way
// the classroom reads it: text that is no JSON object gives an empty object, whose reads give 0 or "".
// int reads take a JSON number only; num reads also take a text holding a decimal number; vtext gives a
// text unchanged and a number as its decimal text.
class SignalPayload {
 public:
  SignalPayload() = default;
  explicit SignalPayload(const QJsonObject& object) : m_object(object), m_valid(true) {}
  static SignalPayload parse(const QString& value);

  // The text was a JSON document (an object or an array).
  bool isJson() const { return m_valid; }
  const QJsonObject& object() const { return m_object; }
  bool has(const QString& key) const { return m_object.contains(key); }

  int intOf(const QString& key) const;
  qint32 num32(const QString& key) const;
  quint32 unum32(const QString& key) const;
  qint64 num64(const QString& key) const;
  quint64 unum64(const QString& key) const;
  QString text(const QString& key) const;
  QString vtext(const QString& key) const;
  QJsonObject objectOf(const QString& key) const { return m_object.value(key).toObject(); }
  QJsonArray arrayOf(const QString& key) const { return m_object.value(key).toArray(); }

 private:
  QJsonObject m_object;
  bool m_valid = false;
};

namespace signalread {

int jsonInt32(const QJsonValue& value);
qint64 variantInt64(const QJsonValue& value);
quint64 variantUInt64(const QJsonValue& value);

// A uid read as an unsigned 32-bit number equals a stored 64-bit uid only when the stored one's upper
// half is 0 and its lower half is equal.
inline bool sameUid32(quint32 read, quint64 stored) { return (stored >> 32) == 0 && quint32(stored) == read; }

// A notice older than the lesson's start (beginTime + diffTime) is stale; the sum itself is not.
bool isStaleNotice(int timestamp, int beginTime, int diffTime);

}  // namespace signalread
