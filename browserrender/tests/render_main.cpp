// The render side's test program: the browser context started before the application object, as the
// hosts do, with the render library beside the engine's subprocess program and the page object named
// "QCefClient".
#include "casetimelimit.h"
#include "cef/commandline.h"
#include "testenvironment.h"
#include "xcefsetting.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv) {
  const bool engineChild = CefCommandLine::GetGlobalCommandLine()->HasSwitch("type");
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
  if (!engineChild && !listing) {
    lumtest::isolateHome();
    lumtest::limitEachCase();
    XCefSetting::IniStance()->AppendSwitch("js-object-name", "QCefClient");
  }
  if (!listing) {
    const int exitCode = XCefSetting::IniStance()->InitializeContex(nullptr);
    if (exitCode >= 0) return exitCode;
  }
  testing::InitGoogleTest(&argc, argv);
  if (listing) return RUN_ALL_TESTS();
  int result = 0;
  {
    QApplication application(argc, argv);
    result = RUN_ALL_TESTS();
  }
  XCefSetting::IniStance()->UnInitializeContex();
  lumtest::removeHome();
  return result;
}
