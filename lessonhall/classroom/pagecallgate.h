#pragma once

#include <QByteArray>

class QObject;

// Which names a page may reach on its bridge object: the slots the bridge's own class declares and
// nothing it inherits (deleteLater, close, hide, ...), no signal, and never the generic entry itself.
class PageCallGate {
 public:
  explicit PageCallGate(QByteArray genericEntry) : m_genericEntry(std::move(genericEntry)) {}

  bool mayCall(const QObject& bridge, const QByteArray& name) const;

 private:
  QByteArray m_genericEntry;
};
