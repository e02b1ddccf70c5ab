#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace savetest {

// The copies of a cached file on their way (or left behind) in its folder: "<file>.tmp" and what follows.
inline std::vector<std::string> copiesOf(const std::string& path) {
  const std::filesystem::path file(path);
  const std::string prefix = file.filename().string() + ".tmp";
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  return names;
}

}  // namespace savetest
