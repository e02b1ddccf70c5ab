#pragma once

#include "testenvironment.h"

#include <gtest/gtest.h>

#ifdef QT_CORE_LIB
#include <QSettings>
#include <QString>
#endif

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace lumtest {

// A home of its own for one case: while it lives, HOME and the XDG folders point at a fresh folder below
// the program's home (tempHome()), laid out as the test mains lay out that one; its end points them back
// and removes the folder. It serves code that reads the home at each use (Qt's standard paths, the
// settings, the children a case starts); what the code under test kept of a home once per process stays
// as it was, but for Qt's folder of the user's settings, which is moved along. The case's home is HOME
// (QDir::homePath()) while it lives.
class CaseHome {
 public:
  CaseHome() {
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
      const char* value = std::getenv(variable);
      outer_.emplace_back(variable, value ? std::optional<std::string>(value) : std::nullopt);
    }
    const char* temp = std::getenv("TMPDIR");
    const std::string base = !tempHome().empty() ? tempHome() : (temp && *temp ? temp : "/tmp");
    std::string pattern = base + "/case-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a case's home folder under " + base);
    path_ = pattern;
    ::setenv("HOME", path_.c_str(), 1);
    folder("XDG_CONFIG_HOME", "/.config");
    folder("XDG_DATA_HOME", "/.local/share");
    folder("XDG_CACHE_HOME", "/.cache");
    folder("XDG_RUNTIME_DIR", "/runtime");
    userSettingsIn(path_ + "/.config");
  }
  ~CaseHome() {
    for (const auto& [variable, value] : outer_) {
      if (value) ::setenv(variable.c_str(), value->c_str(), 1);
      else ::unsetenv(variable.c_str());
    }
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    userSettingsIn(config && *config ? config : std::string(home ? home : "") + "/.config");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  CaseHome(const CaseHome&) = delete;
  CaseHome& operator=(const CaseHome&) = delete;

  const std::string& path() const { return path_; }

 private:
  // Qt finds the folder of the user's settings once per process (a QSettings of the user's scope, the
  // registry stand-in among them): it is pointed at the home's as well.
  static void userSettingsIn(const std::string& path) {
#ifdef QT_CORE_LIB
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(path));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(path));
#else
    (void)path;
#endif
  }
  void folder(const char* variable, const char* below) {
    const std::string path = path_ + below;
    std::filesystem::create_directories(path);
    ::chmod(path.c_str(), 0700);
    ::setenv(variable, path.c_str(), 1);
  }

  std::string path_;
  std::vector<std::pair<std::string, std::optional<std::string>>> outer_;
};

// Gives every case of this test program a CaseHome for the time it runs, from before its fixture is made
// until after it is gone. Returns true, so that a test source can call it to initialise a constant at
// namespace scope.
inline bool giveEachCaseItsOwnHome() {
  class CaseHomes : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { home_ = std::make_unique<CaseHome>(); }
    void OnTestEnd(const ::testing::TestInfo&) override { home_.reset(); }
    std::unique_ptr<CaseHome> home_;
  };
  ::testing::UnitTest::GetInstance()->listeners().Append(new CaseHomes);
  return true;
}

}  // namespace lumtest
