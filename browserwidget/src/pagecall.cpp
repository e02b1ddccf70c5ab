/*
 * Shapes a page call's "arguments" into what the bridge method receives: one map for a callMethod,
 * or a map, a list or nothing for an invokeMethod.
 */
#include "pagecall.h"

#include <QJsonValue>

namespace pagecall {

QVariant argumentsOf(const QJsonObject& notification) {
  if (!notification.contains("arguments")) return QVariant();
  return QVariant(notification.value("arguments").toVariant().toMap());
}

QVariantMap callArgument(const QVariant& arguments, const QString& callback) {
  QVariantMap map = arguments.type() == QVariant::Map ? arguments.toMap() : QVariantMap();
  // The id overwrites any "callback" key the page sent in its arguments.
  if (!callback.isEmpty()) map.insert("callback", callback);
  return map;
}

InvokeArgument invokeArgument(const QString& method, const QVariant& arguments) {
  InvokeArgument result;
  if (arguments.type() != QVariant::Map) return result;
  const QVariantMap map = arguments.toMap();
  if (method == "onStartInteration") {
    result.kind = InvokeArgument::Map;
    result.map = map;
  } else if (map.isEmpty()) {
    result.kind = InvokeArgument::None;
  } else if (map.contains("0") || map.contains("1")) {
    result.kind = InvokeArgument::List;
    // values() follows text key order: keys "0", "1", "10", "2" give their values in that order,
    // so "10" comes before "2".
    result.list = map.values();
  } else {
    result.kind = InvokeArgument::Map;
    result.map = map;
  }
  return result;
}

}  // namespace pagecall
