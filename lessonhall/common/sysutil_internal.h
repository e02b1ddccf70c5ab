#pragma once

#include "platform/paths.h"
#include "platform/textconv.h"

#include <string>
#include <sys/stat.h>

// Helpers the sources of the system-utility unit share (not part of its interface).
namespace sysutil {
namespace detail {

inline std::string folderWithSlash(const std::string& path) { return platform::withTrailingSlash(path); }

inline std::wstring wide(const std::string& utf8) { return platform::utf8ToWide(utf8); }
inline std::string narrow(const std::wstring& text) { return platform::wideToUtf8(text); }

// The folder of a file path, with its trailing '/'; "/" when the path names no folder.
inline std::string folderOf(const std::string& file) {
  auto slash = file.rfind('/');
  if (slash == std::string::npos) return "/";
  return file.substr(0, slash + 1);
}

inline bool pathExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace detail
}  // namespace sysutil
