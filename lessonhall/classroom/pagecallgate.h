#pragma once

#include <QByteArray>
#include <QVariantMap>

class QObject;

// Which names a page may reach on its bridge object: the slots the bridge's own class declares and
// nothing it inherits (deleteLater, close, hide, ...), no signal, and never the generic entry itself.
class PageCallGate {
 public:
  explicit PageCallGate(QByteArray genericEntry) : m_genericEntry(std::move(genericEntry)) {}

  bool mayCall(const QObject& bridge, const QByteArray& name) const;

  // Calls a slot the page may reach through the generic entry: with the data when the slot takes one
  // map, without it when the slot takes nothing (pages send a "data" member to those too). False, and
  // nothing called, when the name is not for the page or its slot takes anything else.
  bool call(QObject& bridge, const QByteArray& name, const QVariantMap& data) const;

 private:
  QByteArray m_genericEntry;
};
