#pragma once

#include <QSettings>
#include <QString>
#include <memory>

// The registry of the original platform, kept in INI files: a key path such as
// "HKEY_CURRENT_USER\\Software\\Lumora\\dtclass" becomes the per-user INI file of company "Lumora" and
// product "dtclass" ($XDG_CONFIG_HOME/Lumora/dtclass.ini); the parts of the path after the product
// become the settings group ("...\\lum\\lumLiving\\Settings" is group "Settings" of lum/lumLiving.ini).
namespace platform {

struct RegistryLocation {
  QString organization;  // company
  QString application;   // product
  QString group;         // sub-keys below the product, '/'-separated; empty for the key itself
};

// Splits a key path. The root may be written "HKEY_CURRENT_USER" or "HKCU"; a "Software" part after
// it is skipped. A path with fewer than two parts after that gives an empty organization.
RegistryLocation registryLocation(const QString& keyPath);

// The settings object of a key, with its group entered. Values are read and written with the plain
// value names.
std::unique_ptr<QSettings> openRegistryKey(const QString& keyPath);

}  // namespace platform
