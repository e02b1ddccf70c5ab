/*
 * Path helpers for joining paths, for finding the executable's folder, the home folder and the
 * XDG-style data, config and runtime folders, and for mapping Windows program and library names to
 * Linux file names. Environment values are read again on each call. A folder whose variable is
 * unset, or fails its check, falls back to one derived from the home or temporary folder.
 */
#include "platform/paths.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// lstat keeps a symlink from passing. The folder must be owned by the current user and have no
// group or other permission bits.
bool isPrivateFolder(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
}

}  // namespace

// Trailing slashes of a are dropped, keeping a lone "/", and so are leading slashes of b. For
// example, joinPath("/a//", "/b") gives "/a/b" and joinPath("/", "x") gives "/x".
std::string joinPath(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  size_t end = a.size();
  while (end > 1 && a[end - 1] == '/') --end;
  size_t start = 0;
  while (start < b.size() && b[start] == '/') ++start;
  std::string head = a.substr(0, end);
  if (head == "/") return head + b.substr(start);
  return head + "/" + b.substr(start);
}

std::string joinPath(const std::string& a, const std::string& b, const std::string& c) {
  return joinPath(joinPath(a, b), c);
}

std::string withTrailingSlash(const std::string& path) {
  if (!path.empty() && path.back() == '/') return path;
  return path + "/";
}

std::string executablePath() {
  std::vector<char> buffer(4096);
  ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return std::string();
  return std::string(buffer.data(), static_cast<size_t>(length));
}

std::string executableDirectory() {
  std::string path = executablePath();
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return path;
  // A program in the root folder gives "/".
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string homeDirectory() {
  std::string home = environment("HOME");
  if (!home.empty()) return home;
  struct passwd* entry = ::getpwuid(::getuid());
  return entry && entry->pw_dir ? std::string(entry->pw_dir) : std::string("/");
}

std::string dataHome() {
  std::string dir = environment("XDG_DATA_HOME");
  // Relative XDG values are ignored, as the XDG base directory rules require.
  return dir.empty() || dir[0] != '/' ? joinPath(homeDirectory(), ".local/share") : dir;
}

std::string configHome() {
  std::string dir = environment("XDG_CONFIG_HOME");
  return dir.empty() || dir[0] != '/' ? joinPath(homeDirectory(), ".config") : dir;
}

std::string tempDirectory() {
  std::string dir = environment("TMPDIR");
  return dir.empty() ? std::string("/tmp") : dir;
}

std::string runtimeDirectory() {
  std::string dir = environment("XDG_RUNTIME_DIR");
  if (!dir.empty() && isPrivateFolder(dir)) return dir;
  std::string fallback = joinPath(tempDirectory(), "lum-runtime-" + std::to_string(::getuid()));
  // An existing folder is accepted here and checked below.
  if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
  // chmod can only tighten a folder that this user owns.
  if (!isPrivateFolder(fallback)) ::chmod(fallback.c_str(), 0700);
  // A folder of that name made by someone else is never used.
  return isPrivateFolder(fallback) ? fallback : std::string();
}

bool makeDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::error_code error;
  std::filesystem::create_directories(path, error);
  // Errors go into error rather than exceptions, and a folder that already exists also counts as
  // success.
  return std::filesystem::is_directory(path, error);
}

std::string programFileName(const std::string& windowsName) {
  std::string name = windowsName;
  while (!name.empty() && (name.front() == '/' || name.front() == '\\')) name.erase(0, 1);
  // Leading '/' or '\' characters are dropped first, so \tool.exe gives "tool".
  if (endsWith(name, ".exe") || endsWith(name, ".EXE")) name.resize(name.size() - 4);
  return name;
}

std::string libraryFileName(const std::string& windowsName) {
  std::string name = windowsName;
  while (!name.empty() && (name.front() == '/' || name.front() == '\\')) name.erase(0, 1);
  if (!(endsWith(name, ".dll") || endsWith(name, ".DLL"))) return name;
  name.resize(name.size() - 4);
  // For example, foo.dll gives libfoo.so and libbar.DLL gives libbar.so. Names that do not end in
  // .dll or .DLL come back unchanged, apart from the leading separators.
  if (name.rfind("lib", 0) != 0) name = "lib" + name;
  return name + ".so";
}

}  // namespace platform
