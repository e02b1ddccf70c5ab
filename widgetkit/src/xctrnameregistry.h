#pragma once

#include <QHash>
#include <QSettings>
#include <QString>
#include <QVariant>

// Stable names of control ids, kept in the INI file "xuiUtil" of the application folder under the group
// "PushBtn". Created on first use, saved once at process exit.
class XCtrNameRegistry {
 public:
  static XCtrNameRegistry* instance();

  void load();
  void save();
  static QString newName();
  void writeHeaderLine();

  QVariant value(const QString& group, const QString& key, const QVariant& defaultValue);
  void setValue(const QString& group, const QString& key, const QVariant& value);

 private:
  explicit XCtrNameRegistry(const QString& path);
  static void saveAtExit();

  QSettings m_settings;
};

// The process-wide table of control id to name, shared by the registry and the recorders (GUI thread).
QHash<int, QString>& controlNameTable();
