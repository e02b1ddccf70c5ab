// The off-screen browser widget's test program: off-screen rendering switched on process-wide before
// the browser context starts, as a program that paints the pages itself does.
#include "browserwidget/browserwidget.h"
#include "testenvironment.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv) {
  bool engineChild = false;
  bool listing = false;
  for (int i = 1; i < argc; ++i) {
    engineChild = engineChild || std::strncmp(argv[i], "--type=", 7) == 0;
    listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
  }
  if (!engineChild && !listing) {
    lumtest::isolateHome();
    BrowserWidget::globalSetSwitch("off-screen-rendering-enabled", "");
  }
  if (!listing) {
    const int context = BrowserWidget::initCefContext();
    if (context >= 0) return context;
  }
  testing::InitGoogleTest(&argc, argv);
  if (listing) return RUN_ALL_TESTS();
  int result = 0;
  {
    QApplication application(argc, argv);
    result = RUN_ALL_TESTS();
  }
  BrowserWidget::unInitCefContext();
  lumtest::removeHome();
  return result;
}
