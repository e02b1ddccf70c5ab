#include "testenvironment.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace lumtest {
namespace {

std::string& homeStore() {
  static std::string home;
  return home;
}

// The program's folder; the cases' own homes lie below it.
std::string& rootStore() {
  static std::string root;
  return root;
}

void setFolder(const char* variable, const std::string& path, mode_t mode) {
  std::filesystem::create_directories(path);
  ::chmod(path.c_str(), mode);
  ::setenv(variable, path.c_str(), 1);
}

std::string fromEnvironment(const char* variable, const std::string& fallback) {
  const char* value = std::getenv(variable);
  return value && *value ? value : fallback;
}

void pointHomeAt(const std::string& home) {
  homeStore() = home;
  ::setenv("HOME", home.c_str(), 1);
  setFolder("XDG_CONFIG_HOME", home + "/.config", 0700);
  setFolder("XDG_DATA_HOME", home + "/.local/share", 0700);
  setFolder("XDG_CACHE_HOME", home + "/.cache", 0700);
  setFolder("XDG_RUNTIME_DIR", home + "/runtime", 0700);
}

}  // namespace

const std::string& tempHome() { return homeStore(); }

void isolateHome() {
  std::string base = fromEnvironment("TMPDIR", "/tmp");
  std::string pattern = base + "/lumtest-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    throw std::runtime_error("cannot create the temporary home folder under " + base);
  }
  rootStore() = pattern;
  pointHomeAt(pattern);
}

void enterCaseHome(int number) {
  if (rootStore().empty()) return;
  const std::string home = rootStore() + "/case-" + std::to_string(number);
  std::filesystem::create_directories(home);
  ::chmod(home.c_str(), 0700);
  pointHomeAt(home);
}

void removeHome() {
  if (rootStore().empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(rootStore(), ignored);
  rootStore().clear();
  homeStore().clear();
}

std::string binaryDir() { return fromEnvironment("LUM_TEST_BIN_DIR", "."); }

std::string sourceDir() { return fromEnvironment("LUM_SOURCE_DIR", "."); }

}  // namespace lumtest
