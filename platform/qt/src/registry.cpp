#include "platform/registry.h"

#include <QStringList>

namespace platform {

RegistryLocation registryLocation(const QString& keyPath) {
  QString path = keyPath;
  path.replace('/', '\\');
  QStringList parts = path.split('\\', Qt::SkipEmptyParts);
  static const QStringList roots = {"HKEY_CURRENT_USER", "HKCU", "HKEY_LOCAL_MACHINE", "HKLM"};
  if (!parts.isEmpty() && roots.contains(parts.first(), Qt::CaseInsensitive)) parts.removeFirst();
  if (!parts.isEmpty() && parts.first().compare("Software", Qt::CaseInsensitive) == 0) parts.removeFirst();
  RegistryLocation location;
  if (parts.size() < 2) {
    // A key too short to name a company and a product still gets a file of its own.
    location.organization = parts.isEmpty() ? QString("registry") : parts.takeFirst();
    location.application = parts.isEmpty() ? QString("default") : parts.takeFirst();
    return location;
  }
  location.organization = parts.takeFirst();
  location.application = parts.takeFirst();
  location.group = parts.join('/');
  return location;
}

std::unique_ptr<QSettings> openRegistryKey(const QString& keyPath) {
  RegistryLocation location = registryLocation(keyPath);
  auto settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, location.organization,
                                              location.application);
  if (!location.group.isEmpty()) settings->beginGroup(location.group);
  return settings;
}

}  // namespace platform
