// The frame transport's test program: the engine started as a browser process does, with a render side
// of the test's own that records what the pages' frames report.
#include "casetimelimit.h"
#include "cef/commandline.h"
#include "cef/engine.h"
#include "cefengine/engineruntime.h"
#include "framestest.h"
#include "testenvironment.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstring>

namespace framestest {

std::string logFile() { return lumtest::tempHome() + "/engine logs/engine.log"; }

}  // namespace framestest

int main(int argc, char** argv) {
  CefMainArgs args(argc, argv);
  if (CefCommandLine::GetGlobalCommandLine()->HasSwitch("type")) return CefExecuteProcess(args, nullptr, nullptr);
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
  testing::InitGoogleTest(&argc, argv);
  if (listing) return RUN_ALL_TESTS();

  lumtest::isolateHome();
  lumtest::limitEachCase();
  // Unknown host names fail without a look-up that would leave the machine.
  CefCommandLine::GetGlobalCommandLine()->AppendSwitchWithValue(
      "host-resolver-rules", std::string("MAP ") + framestest::kUnknownHost + " ~NOTFOUND");
  CefSettings settings;
  settings.log_file = framestest::logFile();
  CefInitialize(args, settings, nullptr, nullptr);
  cefstandin::SetRenderSideApplication(framestest::RenderSide::instance());
  int result = 0;
  {
    QApplication application(argc, argv);
    result = RUN_ALL_TESTS();
  }
  CefShutdown();
  lumtest::removeHome();
  return result;
}
