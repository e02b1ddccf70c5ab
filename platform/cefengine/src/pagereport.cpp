/*
 * Turns one JSON report of the pages' transport into a PageReport and returns none for anything
 * malformed. Each reader helper takes a member only of its exact JSON type and range and writes
 * its out-parameter only on success, so a failed read leaves the field as it was. ParsePageReport
 * first rejects text that repeats a key. It then requires a frame number and a document token,
 * except for refused reports, and switches on the kind "k" to read that kind's members. A call's
 * arguments are decoded one by one from their type tags.
 */
#include "pagereport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include "platform/repeatedjsonkey.h"

#include <cmath>
#include <limits>

namespace cefstandin {

namespace {

// Frame numbers and handles are small counters of the page's; anything beyond 2^53 is no such number.
constexpr double kMaxNumber = 9007199254740991.0;

// Only a whole number from minimum up to 2^53−1 passes: 3.0 gives 3, while 2.5, "3" or -2 (minimum
// -1) fail. The cast comes after the range check, so it cannot overflow.
bool readCount(const QJsonObject& object, const char* key, long long minimum, long long* out) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (!value.isDouble()) return false;
  const double number = value.toDouble();
  if (!std::isfinite(number) || number != std::floor(number) || number < minimum || number > kMaxNumber) return false;
  *out = static_cast<long long>(number);
  return true;
}

bool readText(const QJsonObject& object, const char* key, std::string* out) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (!value.isString()) return false;
  *out = value.toString().toStdString();
  return true;
}

// Like readCount, but bounded by int, so a line of 3e9 is refused rather than wrapped.
bool readInt(const QJsonObject& object, const char* key, int* out) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (!value.isDouble()) return false;
  const double number = value.toDouble();
  if (!std::isfinite(number) || number != std::floor(number) || number < std::numeric_limits<int>::min() ||
      number > std::numeric_limits<int>::max()) {
    return false;
  }
  *out = static_cast<int>(number);
  return true;
}

// One argument as the page tags it: {"t": kind, "v": value}.
CefRefPtr<CefV8Value> readArgument(const QJsonValue& tagged) {
  if (!tagged.isObject()) return nullptr;
  const QJsonObject object = tagged.toObject();
  const QString kind = object.value(QLatin1String("t")).toString();
  const QJsonValue value = object.value(QLatin1String("v"));
  // The tags u, n and o ignore "v": an "o" always becomes a new empty object, whatever the page
  // put there.
  if (kind == QLatin1String("u")) return CefV8Value::CreateUndefined();
  if (kind == QLatin1String("n")) return CefV8Value::CreateNull();
  if (kind == QLatin1String("o")) return CefV8Value::CreateObject();
  if (kind == QLatin1String("b")) return value.isBool() ? CefV8Value::CreateBool(value.toBool()) : nullptr;
  if (kind == QLatin1String("s")) {
    return value.isString() ? CefV8Value::CreateString(value.toString().toStdString()) : nullptr;
  }
  if (kind == QLatin1String("i")) {
    int number = 0;
    return readInt(object, "v", &number) ? CefV8Value::CreateInt(number) : nullptr;
  }
  if (kind == QLatin1String("d")) {
    // A finite double arrives as a JSON number; the three non-finite values arrive as strings.
    if (value.isDouble()) return CefV8Value::CreateDouble(value.toDouble());
    // JSON has no words for these.
    const QString word = value.toString();
    if (word == QLatin1String("NaN")) return CefV8Value::CreateDouble(std::numeric_limits<double>::quiet_NaN());
    if (word == QLatin1String("Infinity")) return CefV8Value::CreateDouble(std::numeric_limits<double>::infinity());
    if (word == QLatin1String("-Infinity")) return CefV8Value::CreateDouble(-std::numeric_limits<double>::infinity());
    return nullptr;
  }
  // A page function is named by a non-negative handle of the page's.
  if (kind == QLatin1String("f")) {
    long long handle = 0;
    return readCount(object, "v", 0, &handle) ? CefV8Value::CreatePageFunction(handle) : nullptr;
  }
  // An unknown tag fails the argument, and with it the whole report.
  return nullptr;
}

}  // namespace

std::optional<PageReport> ParsePageReport(const std::string& text) {
  // The transport's script never repeats a key; Qt's reader would leak what a repeated one replaces.
  if (platform::jsonRepeatsAKey(text)) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject object = document.object();
  PageReport report;
  // A refused report may name no usable frame (-1) or no document, so this failure is forgiven for
  // that kind only; its branch below reads "f" again with -1 allowed.
  if (!readCount(object, "f", 0, &report.frame) || !readText(object, "d", &report.document)) {
    if (object.value(QLatin1String("k")).toString() != QLatin1String("refused")) return std::nullopt;
  }
  const QString kind = object.value(QLatin1String("k")).toString();
  if (kind == QLatin1String("frame")) {
    report.kind = PageReport::Kind::Frame;
    if (!readCount(object, "p", -1, &report.parent) || !readText(object, "n", &report.name) ||
        !readText(object, "u", &report.url)) {
      return std::nullopt;
    }
    if ((report.frame == 0) != (report.parent < 0)) return std::nullopt;  // only the top frame has no parent
    return report;
  }
  // These need only the frame and document already read above.
  if (kind == QLatin1String("gone") || kind == QLatin1String("removed")) {
    report.kind = kind == QLatin1String("gone") ? PageReport::Kind::Gone : PageReport::Kind::Removed;
    return report;
  }
  if (kind == QLatin1String("call")) {
    report.kind = PageReport::Kind::Call;
    if (!readText(object, "o", &report.object) || !readText(object, "m", &report.function)) return std::nullopt;
    const QJsonValue arguments = object.value(QLatin1String("a"));
    if (!arguments.isArray()) return std::nullopt;
    // One undecodable argument drops the whole report, so a call never arrives with fewer
    // arguments than the page passed.
    for (const QJsonValue& argument : arguments.toArray()) {
      CefRefPtr<CefV8Value> value = readArgument(argument);
      if (!value) return std::nullopt;
      report.arguments.push_back(value);
    }
    return report;
  }
  if (kind == QLatin1String("error")) {
    report.kind = PageReport::Kind::Error;
    if (!readText(object, "msg", &report.message) || !readText(object, "src", &report.source) ||
        !readInt(object, "line", &report.line) || !readInt(object, "col", &report.column)) {
      return std::nullopt;
    }
    return report;
  }
  if (kind == QLatin1String("errorpage")) {
    report.kind = PageReport::Kind::ErrorPage;
    // Only the top frame's own transport says this.
    if (report.frame != 0 || !readText(object, "e", &report.shown)) return std::nullopt;
    return report;
  }
  if (kind == QLatin1String("refused")) {
    report.kind = PageReport::Kind::Refused;
    // "f" is -1 when the message claimed no usable frame number, and "from" is -1 when the sending
    // window is not one of the numbered frames.
    if (!readCount(object, "f", -1, &report.frame) || !readCount(object, "from", -1, &report.from)) return std::nullopt;
    return report;
  }
  // An unknown or missing kind.
  return std::nullopt;
}

}  // namespace cefstandin
