#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// The arguments of a page's calls as the bridge object receives them.
namespace pagecall {

// The "arguments" of a call notification: a map wrapped in a variant (an empty one for any value that is
// not a JSON object); an invalid variant when the key is missing.
QVariant argumentsOf(const QJsonObject& notification);

// The one argument of a callMethod: the map (empty unless the arguments hold one) with a non-empty
// callback id added under "callback".
QVariantMap callArgument(const QVariant& arguments, const QString& callback);

// The one argument of an invokeMethod, if any.
struct InvokeArgument {
  enum Kind { None, Map, List };
  Kind kind = None;
  QVariantMap map;
  QVariantList list;
};
// A map with the key "0" or "1" becomes the list of its values in key order (keys compare as text); any
// other non-empty map stays a map, an empty one gives no argument; the method "onStartInteration" always
// takes the map. Arguments that hold no map give no argument.
InvokeArgument invokeArgument(const QString& method, const QVariant& arguments);

}  // namespace pagecall
