#include "pagecallgate.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QObject>

bool PageCallGate::mayCall(const QObject& bridge, const QByteArray& name) const {
  if (name.isEmpty() || name == m_genericEntry) return false;
  const QMetaObject* meta = bridge.metaObject();
  for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
    const QMetaMethod method = meta->method(i);
    if (method.methodType() == QMetaMethod::Slot && method.name() == name) return true;
  }
  return false;
}
