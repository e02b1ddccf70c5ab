#pragma once

#include "platform/netadapters.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// The connected network adapters, the kind of connection and their hardware addresses.
class GetNetTypeInfo : public QObject {
  Q_OBJECT

 public:
  using AdapterSource = std::function<std::vector<platform::NetworkAdapter>()>;

  explicit GetNetTypeInfo(QObject* parent = nullptr);

  // 0 no connected adapter, 1 only wired, 2 only other, 3 both.
  int networkType();
  QStringList macList();
  QString netInfoText();
  // Reads the adapters, rebuilds the information text and appends to the type-name and address lists.
  void refresh();
  bool isAdapterOperational(int index);

  // The classification of networkType over adapter type names.
  static int classify(const QStringList& typeNames);

  // Where adapters are read from (the system by default).
  void setAdapterSource(AdapterSource source) { m_adapterSource = std::move(source); }
  const QStringList& typeNames() const { return m_typeNames; }

 private:
  QString m_netInfo;
  QStringList m_typeNames;
  QStringList m_macAddresses;
  AdapterSource m_adapterSource;
};
