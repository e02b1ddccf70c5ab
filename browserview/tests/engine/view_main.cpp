// The browser-view test program: the browser context started before the application object, as the
// hosts do, with switches of the view tests' own.
#include "casetimelimit.h"
#include "cef/commandline.h"
#include "testenvironment.h"
#include "viewtesthost.h"
#include "xcefsetting.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace viewtest {

std::string logFile() { return lumtest::tempHome() + "/browser logs/browser.log"; }

const Certificates& certificates() {
  static const Certificates made = [] {
    const std::string folder = lumtest::tempHome() + "/certificates";
    Certificates files{devservice::makeLocalCertificates(folder + "/trusted"),
                       devservice::makeLocalCertificates(folder + "/other", "DNS:other.lum.test"),
                       devservice::makeLocalCertificates(folder + "/unknown")};
    const std::string bundle = folder + "/authorities.pem";
    std::ofstream out(bundle);
    out << std::ifstream(files.trusted.caFile).rdbuf() << std::ifstream(files.otherName.caFile).rdbuf();
    out.close();
    ::setenv("LUM_CA_FILE", bundle.c_str(), 1);
    return files;
  }();
  return made;
}

}  // namespace viewtest

int main(int argc, char** argv) {
  const bool engineChild = CefCommandLine::GetGlobalCommandLine()->HasSwitch("type");
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
  if (!engineChild && !listing) {
    lumtest::isolateHome();
    lumtest::limitEachCase();
    XCefSetting* settings = XCefSetting::IniStance();
    settings->AppendSwitch("log-file", viewtest::logFile());
    // Unknown host names fail without a look-up that would leave the machine.
    settings->AppendSwitch("host-resolver-rules", std::string("MAP ") + viewtest::kUnknownHost + " ~NOTFOUND");
    // The request layer reads the authorities when it starts with the engine.
    viewtest::certificates();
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
