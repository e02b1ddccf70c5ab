// The browser widget's test program: process-wide switches and the browser context started through
// BrowserWidget before the application object, as the programs do, with the page object "QCefClient".
#include "browserwidget/browserwidget.h"
#include "widgettesthost.h"
#include "testenvironment.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstring>

namespace widgettest {

int contextResult = 0;

}  // namespace widgettest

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
    // Uncaught page errors reach the host.
    BrowserWidget::globalSetSwitch("uncaught-exception-stack-size", "10");
    // Read from the view's own switches only: process-wide it shows nothing.
    BrowserWidget::globalSetSwitch("enable-error-page-close", "");
  }
  if (!listing) {
    widgettest::contextResult = BrowserWidget::initCefContext();
    if (widgettest::contextResult >= 0) return widgettest::contextResult;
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
