/*
 * Converts JSON and variant values to integers and text. One range-checked helper does every
 * variant conversion, and jsonInt accepts only real JSON numbers.
 */
#include "jsonreading.h"

#include <cmath>
#include <limits>

namespace livejson {
namespace {

// The value as a whole number when the variant conversion gives one within [low, high].
bool wholeNumber(const QVariant& value, qint64 low, qint64 high, qint64& result) {
  switch (static_cast<QMetaType::Type>(value.type())) {
    case QMetaType::Double:
    case QMetaType::Float: {
      // Halves round upward: 2.5 gives 3, and -2.5 gives floor(-2.0) = -2.
      const double rounded = std::floor(value.toDouble() + 0.5);
      // NaN and infinities fail isfinite, so they never reach the cast and read as 0.
      if (!std::isfinite(rounded) || rounded < static_cast<double>(low) || rounded > static_cast<double>(high)) {
        return false;
      }
      result = static_cast<qint64>(rounded);
      return true;
    }
    case QMetaType::Bool:
      result = value.toBool() ? 1 : 0;
      return true;
    case QMetaType::QString: {
      bool ok = false;
      // Only whole-number text parses: "1.5" or "abc" fails.
      const qint64 number = value.toString().toLongLong(&ok);
      if (!ok || number < low || number > high) return false;
      result = number;
      return true;
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt: {
      const qint64 number = value.toLongLong();
      if (number < low || number > high) return false;
      result = number;
      return true;
    }
    case QMetaType::ULongLong: {
      const qulonglong number = value.toULongLong();
      // Compared as unsigned, so values above 2^63 don't wrap to negative.
      if (number > static_cast<qulonglong>(high)) return false;
      result = static_cast<qint64>(number);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

QString variantText(const QJsonValue& value) {
  if (value.isObject() || value.isArray()) return QString();
  return value.toVariant().toString();
}

int variantInt(const QVariant& value) {
  qint64 result = 0;
  return wholeNumber(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), result)
             ? static_cast<int>(result)
             : 0;
}

quint64 variantUInt(const QJsonValue& value) {
  qint64 result = 0;
  // Accepts 0 through 4294967295; -1 or 4294967296 reads as 0.
  return wholeNumber(value.toVariant(), 0, std::numeric_limits<uint>::max(), result) ? static_cast<quint64>(result) : 0;
}

qint64 variantInt64(const QJsonValue& value) {
  qint64 result = 0;
  // 2^63 itself is the first double beyond the range; the bound keeps the conversion defined.
  return wholeNumber(value.toVariant(), std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max() - 1023,
                     result)
             ? result
             : 0;
}

int jsonInt(const QJsonValue& value) {
  if (!value.isDouble()) return 0;
  const double number = value.toDouble();
  // Written as a negated range test so that NaN, which fails both comparisons, also gives 0.
  if (!(number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())) return 0;
  const int whole = static_cast<int>(number);
  // Fractions are refused, not rounded: 1.5 truncates to 1, which differs from 1.5, so the result
  // is 0.
  return whole == number ? whole : 0;
}

}  // namespace livejson
