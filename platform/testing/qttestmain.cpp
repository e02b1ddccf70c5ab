#include "casetimelimit.h"
#include "testenvironment.h"

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace {

bool onlyListing(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) return true;
  }
  return false;
}

}  // namespace

// Test discovery lists the tests without a display, so the application object is made only to run them.
int main(int argc, char** argv) {
  const bool listing = onlyListing(argc, argv);  // before InitGoogleTest takes its flags out of argv
  testing::InitGoogleTest(&argc, argv);
  if (listing) return RUN_ALL_TESTS();

  lumtest::isolateHome();
  lumtest::limitEachCase();
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int result = 0;
  {
    auto app = std::make_unique<QApplication>(argc, argv);
    result = RUN_ALL_TESTS();
  }
  lumtest::removeHome();
  return result;
}
