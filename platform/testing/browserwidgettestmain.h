#pragma once

// The main of a test program whose cases share one browser engine start: the process-wide switches and the
// browser context come before the application object, as in the programs. The engine's own child processes
// re-enter here and leave through the context start; listing the cases starts no engine.
#include "browserwidget/browserwidget.h"
#include "casetimelimit.h"
#include "testenvironment.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace lumtest {

struct BrowserWidgetTestMain {
  // Set in the test process only, never in the engine's children.
  std::vector<std::pair<const char*, const char*>> switches;
  // Turn the event loop once before the cases: the engine finishes its start (cookie store included)
  // there, as the programs' event loops run before their pages are made.
  bool turnEventLoopFirst = false;
  // Where the context start's result goes, for cases that check it.
  int* contextResult = nullptr;
};

inline int runBrowserWidgetTests(int argc, char** argv, const BrowserWidgetTestMain& options) {
  bool engineChild = false;
  bool listing = false;
  for (int i = 1; i < argc; ++i) {
    engineChild = engineChild || std::strncmp(argv[i], "--type=", 7) == 0;
    listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
  }
  if (!engineChild && !listing) {
    isolateHome();
    limitEachCase();
    for (const auto& [name, value] : options.switches) BrowserWidget::globalSetSwitch(name, value);
  }
  if (!listing) {
    const int context = BrowserWidget::initCefContext();
    if (options.contextResult) *options.contextResult = context;
    if (context >= 0) return context;
  }
  testing::InitGoogleTest(&argc, argv);
  if (listing) return RUN_ALL_TESTS();
  int result = 0;
  {
    QApplication application(argc, argv);
    if (options.turnEventLoopFirst) QCoreApplication::processEvents();
    result = RUN_ALL_TESTS();
  }
  BrowserWidget::unInitCefContext();
  removeHome();
  return result;
}

}  // namespace lumtest
