/*
 * Filters the methods a page may call on the bridge object. allowAll and allowOnly set the filter.
 * find checks the name's form, then the allowed set, then looks up a normalized signature in the
 * bridge's own class, and returns only a slot or invokable method.
 */
#include "bridgemethods.h"

#include <QMetaObject>
#include <QObject>

void BridgeMethods::allowAll() {
  narrowed_ = false;
  names_.clear();
}

void BridgeMethods::allowOnly(const QStringList& names) {
  narrowed_ = true;
  names_ = QSet<QString>(names.begin(), names.end());
}

bool BridgeMethods::isMethodName(const QString& name) {
  if (name.isEmpty() || name.size() > 256) return false;
  for (int i = 0; i < name.size(); ++i) {
    const QChar c = name.at(i);
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    // Digits may follow the first character only: "go9" passes, "9go" fails. Any other character,
    // such as '(' or a space, rejects the name.
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

QMetaMethod BridgeMethods::find(const QObject* bridge, const QString& name, const QByteArray& argumentType) const {
  if (!bridge || !isMethodName(name)) return QMetaMethod();
  if (narrowed_ && !names_.contains(name)) return QMetaMethod();
  const QMetaObject* meta = bridge->metaObject();
  // Name "open" with type "QVariantMap" gives "open(QVariantMap)"; an empty type gives "open()".
  const QByteArray signature = name.toLatin1() + '(' + argumentType + ')';
  // An unknown method gives -1, which the offset check below also rejects.
  const int index = meta->indexOfMethod(QMetaObject::normalizedSignature(signature.constData()).constData());
  // Methods below the offset belong to the classes the bridge's class derives from.
  if (index < meta->methodOffset()) return QMetaMethod();
  const QMetaMethod method = meta->method(index);
  if (method.methodType() != QMetaMethod::Slot && method.methodType() != QMetaMethod::Method) return QMetaMethod();
  return method;
}
