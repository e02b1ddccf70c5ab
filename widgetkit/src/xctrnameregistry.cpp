/*
 * Keeps a process-wide table from control id to name and stores it under the group "PushBtn" of an
 * INI file through QSettings. The registry is a singleton built lazily under a mutex. On creation
 * it loads the group into the table, appends a header line to the behaviour file and registers an
 * exit handler. That handler writes the table back, then deletes the registry. value and setValue
 * read and write any group, and a write is synced at once.
 */
#include "xctrnameregistry.h"

#include "widgetkit/widgetkit.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QUuid>

#include <cstdlib>
#include <mutex>

namespace {

XCtrNameRegistry* g_registry = nullptr;
std::mutex g_registryMutex;

const char kGroup[] = "PushBtn";

// The folder of the running program; read from the process itself when no application object exists,
// so the file never lands in the root folder.
QString programFolder() {
  // Without an application object, the folder comes from the Linux link /proc/self/exe, so the INI
  // file still lands beside the program.
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

}  // namespace

QHash<int, QString>& controlNameTable() {
  static QHash<int, QString> table;
  return table;
}

XCtrNameRegistry::XCtrNameRegistry(const QString& path) : m_settings(path, QSettings::IniFormat) {}

XCtrNameRegistry* XCtrNameRegistry::instance() {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  if (!g_registry) {
    // A function-local static built before std::atexit is registered is destroyed after the
    // handler runs, so save can still read it.
    controlNameTable();  // outlives the exit handler registered below
    g_registry = new XCtrNameRegistry(programFolder() + QStringLiteral("/xuiUtil"));
    g_registry->load();
    g_registry->writeHeaderLine();
    std::atexit(&XCtrNameRegistry::saveAtExit);
  }
  return g_registry;
}

void XCtrNameRegistry::saveAtExit() {
  // Takes the same mutex as instance, so creation and teardown cannot interleave; a later instance
  // call would build a fresh registry.
  std::lock_guard<std::mutex> lock(g_registryMutex);
  if (!g_registry) return;
  g_registry->save();
  delete g_registry;
  g_registry = nullptr;
}

void XCtrNameRegistry::load() {
  QHash<int, QString>& table = controlNameTable();
  m_settings.beginGroup(QLatin1String(kGroup));
  for (const QString& key : m_settings.childKeys()) {
    // A key that is not a decimal number converts to 0, so such keys all land on id 0 and the last
    // one read wins.
    const int id = static_cast<int>(key.toUInt(nullptr, 10));
    table.insert(id, m_settings.value(key).toString());
  }
  m_settings.endGroup();
}

void XCtrNameRegistry::save() {
  const QHash<int, QString>& table = controlNameTable();
  m_settings.beginGroup(QLatin1String(kGroup));
  // Only adds or overwrites keys; ids missing from the table keep their old entries in the file.
  for (auto it = table.constBegin(); it != table.constEnd(); ++it) m_settings.setValue(QString::number(it.key()), it.value());
  m_settings.endGroup();
  m_settings.sync();
}

QString XCtrNameRegistry::newName() {
  return QUuid::createUuid().toString();
}

void XCtrNameRegistry::writeHeaderLine() {
  QFile file(widgetkit::instance()->behaviorFilePath());
  // Appends only to a file that already exists; a missing file is never created.
  if (!file.exists() || !file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  QTextStream stream(&file);
  stream << QStringLiteral("老师行为打点！") << Qt::endl;
  stream.flush();
  file.close();
}

QVariant XCtrNameRegistry::value(const QString& group, const QString& key, const QVariant& defaultValue) {
  // Every group access is paired with endGroup, so m_settings is back at the top level after each
  // call.
  m_settings.beginGroup(group);
  QVariant result = m_settings.value(key, defaultValue);
  m_settings.endGroup();
  return result;
}

void XCtrNameRegistry::setValue(const QString& group, const QString& key, const QVariant& value) {
  m_settings.beginGroup(group);
  m_settings.setValue(key, value);
  m_settings.endGroup();
  m_settings.sync();
}
