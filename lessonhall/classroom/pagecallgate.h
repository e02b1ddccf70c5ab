#pragma once

#include <QByteArray>
#include <QVariantMap>

#include <optional>

class QObject;

// Which names a page may reach on its bridge object: the slots the bridge's own class declares and
// nothing it inherits (deleteLater, close, hide, ...), no signal, and never the generic entry itself.
class PageCallGate {
 public:
  explicit PageCallGate(QByteArray genericEntry) : m_genericEntry(std::move(genericEntry)) {}

  bool mayCall(const QObject& bridge, const QByteArray& name) const;

  // Calls a slot the page may reach through the generic entry: with data, a slot taking one map; without,
  // a slot taking nothing. False, and nothing called, when the name is not for the page or no slot of
  // that name takes what is given.
  bool call(QObject& bridge, const QByteArray& name, const std::optional<QVariantMap>& data) const;

 private:
  QByteArray m_genericEntry;
};
