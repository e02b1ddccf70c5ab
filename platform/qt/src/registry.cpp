/*
 * Opens a per-user INI settings store for a registry-style key path, which registryKeyLocation
 * splits into an organization, an application and a group.
 */
#include "platform/registry.h"

#include "platform/registrykey.h"

namespace platform {

std::unique_ptr<QSettings> openRegistryKey(const QString& keyPath) {
  RegistryKeyLocation location = registryKeyLocation(keyPath.toStdString());
  auto settings =
      std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(location.organization),
                                  QString::fromStdString(location.application));
  // An empty group leaves the settings at the top level of the file.
  if (!location.group.empty()) settings->beginGroup(QString::fromStdString(location.group));
  return settings;
}

}  // namespace platform
