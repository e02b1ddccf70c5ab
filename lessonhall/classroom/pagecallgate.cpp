/*
 * Checks and makes the page's calls by name on its bridge object, looking only at slots that the
 * bridge's own class declares. mayCall scans the meta-methods from the class's method offset; call
 * then finds the exact signature (one QVariantMap argument when data is given, none otherwise)
 * within that class and invokes it directly on the calling thread.
 */
#include "pagecallgate.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QObject>

bool PageCallGate::mayCall(const QObject& bridge, const QByteArray& name) const {
  // Refusing the generic entry's own name keeps it from calling itself.
  if (name.isEmpty() || name == m_genericEntry) return false;
  const QMetaObject* meta = bridge.metaObject();
  for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
    const QMetaMethod method = meta->method(i);
    if (method.methodType() == QMetaMethod::Slot && method.name() == name) return true;
  }
  return false;
}

bool PageCallGate::call(QObject& bridge, const QByteArray& name, const std::optional<QVariantMap>& data) const {
  if (!mayCall(bridge, name)) return false;
  const QMetaObject* meta = bridge.metaObject();
  // Only the bridge's own class: a base class may declare a slot of the same name.
  const auto ownSlot = [meta](const QByteArray& signature) {
    const int index = meta->indexOfSlot(signature.constData());
    // indexOfSlot also searches base classes, so an index below the offset means an inherited slot
    // and yields an invalid method.
    return index >= meta->methodOffset() ? meta->method(index) : QMetaMethod();
  };
  if (data) {
    const QMetaMethod withData = ownSlot(name + "(QVariantMap)");
    return withData.isValid() && withData.invoke(&bridge, Qt::DirectConnection, Q_ARG(QVariantMap, *data));
  }
  const QMetaMethod withoutData = ownSlot(name + "()");
  return withoutData.isValid() && withoutData.invoke(&bridge, Qt::DirectConnection);
}
