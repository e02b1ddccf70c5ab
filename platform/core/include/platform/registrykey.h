#pragma once

#include <string>

// Where a registry key of the programs lives: a per-user INI file named by the key's
// company and product, with the remaining sub-keys as the settings group: HKCU Software/Lumora/dtclass
// is $XDG_CONFIG_HOME/Lumora/dtclass.ini; Software/lum/lumLiving/Settings is group "Settings" of
// lum/lumLiving.ini. The Qt layer opens these files with QSettings; code without Qt reads
// them with readRegistryText.
namespace platform {

struct RegistryKeyLocation {
  std::string organization;  // company
  std::string application;   // product
  std::string group;         // sub-keys below the product, '/'-separated; empty for the key itself
};

// Splits a key path ('\\' or '/' separated). The root ("HKEY_CURRENT_USER", "HKCU", ...) and a
// following "Software" are skipped; a key too short to name a company and a product still gets a file.
RegistryKeyLocation registryKeyLocation(const std::string& keyPath);

// The INI file of a key.
std::string registryIniFile(const RegistryKeyLocation& location);

// Reads a plain text value of a key; false when the file, group or value is missing.
bool readRegistryText(const std::string& keyPath, const std::string& valueName, std::string& value);

}  // namespace platform
