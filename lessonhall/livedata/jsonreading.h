#pragma once

#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <QtGlobal>

// How the live-room data reads single JSON values. "Variant" readings convert the way a QVariant does
// (numbers round to the nearest integer, numeric text counts, true is 1); "JSON" readings take only the
// JSON type itself. A value of another type, a missing one, or a number outside the target's range
// reads as 0 or "".
namespace livejson {

// A number as its text ("12", "1.5"), a text as it is, true / false as "true" / "false", else "".
QString variantText(const QJsonValue& value);

// Numbers rounded to the nearest integer, whole-number texts, true as 1.
int variantInt(const QVariant& value);
inline int variantInt(const QJsonValue& value) { return variantInt(value.toVariant()); }
// The same for an unsigned 32-bit value (the upper half of the result is always 0).
quint64 variantUInt(const QJsonValue& value);
qint64 variantInt64(const QJsonValue& value);

// A JSON number that is whole and fits an int, else 0.
int jsonInt(const QJsonValue& value);

}  // namespace livejson
