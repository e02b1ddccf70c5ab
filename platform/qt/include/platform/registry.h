#pragma once

#include <QSettings>
#include <QString>
#include <memory>

// The registry values the programs keep, in per-user INI files (platform/registrykey.h has the
// mapping): a key path such as "HKEY_CURRENT_USER\\Software\\Lumora\\dtclass" opens
// $XDG_CONFIG_HOME/Lumora/dtclass.ini, and the sub-keys after the product become the settings group.
namespace platform {

// The settings object of a key, with its group entered. Values are read and written with the plain
// value names.
std::unique_ptr<QSettings> openRegistryKey(const QString& keyPath);

}  // namespace platform
