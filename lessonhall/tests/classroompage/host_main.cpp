// The classroom window's page test program: the browser context starts before the application object, as
// in the classroom program, with the page object "QCefClient"; all cases share that one engine start.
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
    BrowserWidget::globalSetSwitch("js-object-name", "QCefClient");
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
    // The engine finishes its start from the event loop (cookie store included), as the classroom's
    // event loop runs before its courseware page is made.
    QCoreApplication::processEvents();
    result = RUN_ALL_TESTS();
  }
  BrowserWidget::unInitCefContext();
  lumtest::removeHome();
  return result;
}
