// The system-utility unit: folders, and reading and writing files.

#include "sysutil.h"

#include "sysutil_internal.h"
#include "platform/paths.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sysutil {

using namespace detail;

// ---- Folders ----

std::wstring localAppDataDirectory() { return wide(localAppDataDirectoryA()); }

std::string localAppDataDirectoryA() { return folderWithSlash(platform::dataHome()); }

std::wstring executableDirectory() { return wide(executableDirectoryUtf8()); }

std::string executableDirectoryUtf8() { return folderWithSlash(platform::executableDirectory()); }

std::wstring getTempDirectory() { return wide(folderWithSlash(platform::tempDirectory())); }

// The error_code overload of current_path turns a failure into an empty string instead of an
// exception.
std::wstring currentDirectory() {
  std::error_code error;
  auto path = std::filesystem::current_path(error);
  return error ? std::wstring() : wide(folderWithSlash(path.string()));
}

std::wstring moduleDirectory() { return wide(moduleDirectoryA(nullptr)); }

// With no handle, dladdr on this function's own address finds the loaded file that holds this
// code; a bare name without '/' is replaced by the executable's path. With a handle, the link map
// from dlinfo gives the file name, and an empty name, which the main program has, falls back to
// the executable folder. A failed dlinfo gives an empty string.
std::string moduleDirectoryA(void* module) {
  if (!module) {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&moduleDirectoryA), &info) && info.dli_fname) {
      std::string file = info.dli_fname;
      if (file.find('/') == std::string::npos) file = platform::executablePath();
      return folderOf(file);
    }
    return executableDirectoryUtf8();
  }
  link_map* map = nullptr;
  if (::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map) return std::string();
  if (!map->l_name || !*map->l_name) return executableDirectoryUtf8();
  return folderOf(map->l_name);
}

bool createDirectoryPath(const std::wstring& path) { return createDirectoryPathA(narrow(path)); }

// Backslashes become '/', then the path is built one component at a time from the root: for "/a/b"
// it makes "/a" and then "/a/b". An existing folder or EEXIST counts as success. Length under 2 is
// refused before work[1] is read.
bool createDirectoryPathA(const std::string& path) {
  if (path.size() < 2) return false;
  std::string work = path;
  for (char& c : work) {
    if (c == '\\') c = '/';
  }
  // Absolute paths only; "//server/share" names a network path.
  if (work[0] != '/' || work[1] == '/') return false;
  std::string prefix;
  std::string rest = work.substr(1);
  for (;;) {
    auto slash = rest.find('/');
    std::string piece = rest.substr(0, slash);
    prefix += "/" + piece;
    if (!pathExists(prefix) && ::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
    rest = rest.substr(slash + 1);
  }
}

// Creates each prefix that ends just before a '/' or '\\', starting at index 1 so the root slash
// is skipped. For "/a/b/c" it makes "/a" and "/a/b" but not c, which is made only if the path ends
// in a separator. Returns 0, the errno of a failed mkdir, or -1 for paths over 260 characters.
int makeDirectories(const std::string& path) {
  if (path.size() > 260) return -1;
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/' && path[i] != '\\') continue;
    std::string prefix = path.substr(0, i);
    if (!pathExists(prefix) && ::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

// Works depth-first, and links to folders are removed as links, so their targets are never walked.
// Errors on single entries are ignored, so true only means the folder could be listed. The folder
// itself goes only when removeSelf is set.
bool removeDirectoryTree(const std::string& path, bool removeSelf) {
  if (path.empty()) return false;
  std::error_code error;
  std::filesystem::directory_iterator it(path, error);
  if (error) return false;
  for (const auto& entry : it) {
    std::error_code ignored;
    if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
      removeDirectoryTree(entry.path().string(), true);
    } else {
      std::filesystem::remove(entry.path(), ignored);
    }
  }
  if (removeSelf) std::filesystem::remove(path, error);
  return true;
}

// ---- Formatting, files, texts ----

int formatToPathBuffer(char* buffer, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  // The caller's buffer must hold 260 bytes. vsnprintf cuts the text there but returns the full
  // length it needed, which can exceed 259.
  int written = std::vsnprintf(buffer, 260, format, arguments);
  va_end(arguments);
  return written;
}

bool fileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// An empty file reports false, the same as one that won't open.
bool readFileBytes(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !bytes.empty();
}

int readFileLine(const std::string& path, int line, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return -2;
  if (line == 0) return -1;
  std::vector<std::string> lines;
  std::string current;
  while (std::getline(in, current)) lines.push_back(current);
  size_t count = lines.size();
  size_t wanted = line > 0 ? static_cast<size_t>(line) : static_cast<size_t>(-static_cast<long>(line));
  if (wanted > count) return -1;
  text = line > 0 ? lines[wanted - 1] : lines[count - wanted];
  return 0;
}

bool appendToFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return true;
}

// "w+b" truncates an existing file before writing.
bool writeFileBytes(const std::wstring& path, const std::string& bytes) {
  FILE* file = std::fopen(narrow(path).c_str(), "w+b");
  if (!file) return false;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  return true;
}

}  // namespace sysutil
