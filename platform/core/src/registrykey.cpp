/*
 * Maps a registry-style key path onto an INI file under the config home and reads one value from
 * it. registryKeyLocation splits the path on either slash, drops a leading hive name and a
 * "Software" part, and takes the next two parts as organization and application and the rest,
 * slash-joined, as the group. readRegistryText opens organization/application.ini and looks up the
 * value in the section named by the group.
 */
#include "platform/registrykey.h"

#include "platform/paths.h"
#include "platform/plaintext.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <vector>

namespace platform {

RegistryKeyLocation registryKeyLocation(const std::string& keyPath) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : keyPath) {
    if (c == '\\' || c == '/') {
      // Doubled or leading separators leave empty parts, which are dropped.
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) parts.push_back(current);
  static const char* roots[] = {"HKEY_CURRENT_USER", "HKCU", "HKEY_LOCAL_MACHINE", "HKLM"};
  if (!parts.empty() && std::any_of(std::begin(roots), std::end(roots),
                                    [&](const char* root) { return equalsIgnoringAsciiCase(parts.front(), root); })) {
    parts.erase(parts.begin());
  }
  if (!parts.empty() && equalsIgnoringAsciiCase(parts.front(), "Software")) parts.erase(parts.begin());
  RegistryKeyLocation location;
  // Example: "HKCU\Software\Org\App\Net\Proxy" gives Org, App and group "Net/Proxy"; an empty path
  // gives "registry" and "default".
  location.organization = parts.empty() ? "registry" : parts[0];
  location.application = parts.size() < 2 ? "default" : parts[1];
  for (size_t i = 2; i < parts.size(); ++i) {
    if (!location.group.empty()) location.group += "/";
    location.group += parts[i];
  }
  return location;
}

std::string registryIniFile(const RegistryKeyLocation& location) {
  return joinPath(configHome(), location.organization, location.application + ".ini");
}

bool readRegistryText(const std::string& keyPath, const std::string& valueName, std::string& value) {
  RegistryKeyLocation location = registryKeyLocation(keyPath);
  std::ifstream in(registryIniFile(location));
  if (!in) return false;
  // QSettings keeps values of the key itself in the "General" section.
  const std::string wanted = location.group.empty() ? "General" : location.group;
  std::string section;
  std::string line;
  while (std::getline(in, line)) {
    line = trimmed(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    // Section and value names are compared case-sensitively.
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    auto eq = line.find('=');
    if (eq == std::string::npos || section != wanted) continue;
    // The first matching line wins, so a later duplicate is ignored.
    if (trimmed(line.substr(0, eq)) != valueName) continue;
    std::string text = trimmed(line.substr(eq + 1));
    // Only one pair of enclosing double quotes is removed; nothing inside is unescaped.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    value = text;
    return true;
  }
  return false;
}

}  // namespace platform
