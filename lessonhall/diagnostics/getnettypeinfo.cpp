/*
 * Reads the machine's network adapters and turns them into a type code, a list of MAC addresses
 * and a compact JSON text. The adapter list comes from a source set in the constructor, which
 * throws std::system_error on a read error, so each reader catches it. refresh() appends to
 * m_typeNames and m_macAddresses and replaces m_netInfo. networkType() and macList() clear those
 * lists first; netInfoText() does not, so the lists keep growing until one of the other two is
 * called. Only operational adapters are reported.
 */
#include "getnettypeinfo.h"

#include "logline.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <new>
#include <system_error>

GetNetTypeInfo::GetNetTypeInfo(QObject* parent)
    : QObject(parent), m_adapterSource([] {
        std::vector<platform::NetworkAdapter> adapters;
        const int error = platform::readNetworkAdapters(adapters);
        // A non-zero result from the read becomes an exception that carries the same error code.
        if (error != 0) throw std::system_error(error, std::generic_category());
        return adapters;
      }) {}

int GetNetTypeInfo::classify(const QStringList& typeNames) {
  bool wired = false;
  bool other = false;
  for (const QString& name : typeNames) {
    (platform::isWiredTypeName(name.toStdString()) ? wired : other) = true;
  }
  // One wired and one other type name give 3, only wired names give 1, only other names give 2,
  // and an empty list gives 0.
  if (wired && other) return 3;
  if (wired) return 1;
  if (other) return 2;
  return 0;
}

int GetNetTypeInfo::networkType() {
  m_typeNames.clear();
  m_macAddresses.clear();
  refresh();
  return classify(m_typeNames);
}

QStringList GetNetTypeInfo::macList() {
  m_typeNames.clear();
  m_macAddresses.clear();
  refresh();
  LUM_LOG_INFO("GetNetTypeInfo", "MacList", 237) << m_macAddresses.join(",");
  return m_macAddresses;
}

QString GetNetTypeInfo::netInfoText() {
  refresh();
  return m_netInfo;
}

// Reads the adapters again on each call. A read error, lack of memory or an unknown index all give
// false; the read error and the unknown index are logged.
bool GetNetTypeInfo::isAdapterOperational(int index) {
  std::vector<platform::NetworkAdapter> adapters;
  try {
    adapters = m_adapterSource();
  } catch (const std::system_error& e) {
    LUM_LOG_INFO("getAdapterState", "ErrorCode", 49) << e.code().value();
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (const auto& adapter : adapters) {
    if (adapter.index == index) return adapter.operational;
  }
  LUM_LOG_INFO("getAdapterState", "ErrorCode", 49) << "no interface with index" << index;
  return false;
}

void GetNetTypeInfo::refresh() {
  QJsonObject info;
  QJsonArray list;
  std::vector<platform::NetworkAdapter> adapters;
  try {
    adapters = m_adapterSource();
  } catch (const std::bad_alloc&) {
    // No memory for the list: nothing is stored, the previous text and lists stay.
    return;
  } catch (const std::system_error& e) {
    // A read error does not stop the refresh: its message goes into the JSON, and the empty
    // adapter list still produces an empty "netList" that replaces the previous text.
    info.insert("errMsg", QString("GetAdaptersInfo failed with error: %1\n").arg(e.code().value()));
  }
  for (const auto& adapter : adapters) {
    if (!adapter.operational) continue;
    QJsonObject item;
    const QString typeName = QString::fromStdString(platform::adapterTypeName(adapter.type));
    item.insert("ComboIndex", QString::number(adapter.comboIndex));
    item.insert("Adapter Name", QString::fromStdString(adapter.name));
    item.insert("Adapter Desc", QString::fromStdString(adapter.description));
    item.insert("Index", QString::number(adapter.index));
    item.insert("Type", typeName);
    if (!adapter.currentAddress.empty()) item.insert("current address", QString::fromStdString(adapter.currentAddress));
    item.insert("IP Address", QString::fromStdString(adapter.ipAddress));
    item.insert("IP Mask", QString::fromStdString(adapter.ipMask));
    item.insert("Gateway", QString::fromStdString(adapter.gateway));
    m_typeNames.append(typeName);
    if (adapter.ipAddress != "0.0.0.0" && adapter.hardwareAddress.size() >= 6) {
      std::vector<uint8_t> six(adapter.hardwareAddress.begin(), adapter.hardwareAddress.begin() + 6);
      m_macAddresses.append(QString::fromStdString(platform::formatHardwareAddress(six, ":")));
    }
    list.append(item);
  }
  info.insert("netList", list);

  const QString previous = m_netInfo;
  m_netInfo = QString::fromUtf8(QJsonDocument(info).toJson(QJsonDocument::Compact));
  // The parsed objects are compared rather than the texts, so a log line appears only when the
  // content changes. The first refresh always logs, because the previous object has no "netList".
  const QJsonObject previousInfo = QJsonDocument::fromJson(previous.toUtf8()).object();
  if (info != previousInfo) LUM_LOG_INFO("GetNetTypeInfo", "updataNetInfo", 179) << m_netInfo;
}
