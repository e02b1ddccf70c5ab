/*
 * Tests desktopCompositionActive against the WAYLAND_DISPLAY and DISPLAY variables. Each case sets
 * both for its own scope and restores them afterwards, so no case leaks into another case or
 * another test.
 */
#include "platform/desktopcomposition.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

// Sets or clears an environment variable for one scope.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // An unset variable is kept apart from one set to the empty string, so each is restored
    // exactly as it was.
    if (const char* old = std::getenv(name)) saved_ = old, hadValue_ = true;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedVariable() {
    if (hadValue_) ::setenv(name_, saved_.c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::string saved_;
  bool hadValue_ = false;
};

TEST(DesktopComposition, FollowsTheDisplayServer) {
  struct Case {
    const char* wayland;
    const char* display;
    bool composed;
  } cases[] = {
      {"wayland-0", nullptr, true},
      {"wayland-0", ":0", true},
      {nullptr, nullptr, false},
      {"", "", false},
      // An X display nobody serves answers no.
      {nullptr, ":65000", false},
  };
  for (const auto& c : cases) {
    // Both variables are restored at the end of each loop pass, in the reverse of the order they
    // were set.
    ScopedVariable wayland("WAYLAND_DISPLAY", c.wayland);
    ScopedVariable display("DISPLAY", c.display);
    EXPECT_EQ(platform::desktopCompositionActive(), c.composed)
        << (c.wayland ? c.wayland : "-") << " " << (c.display ? c.display : "-");
  }
}

}  // namespace
