#include "enginehost.h"

#include "casetimelimit.h"
#include "cef/commandline.h"
#include "cefengine/engineruntime.h"
#include "testenvironment.h"
#include "xcefsetting.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "devservice/server.h"

namespace enginehost {

const char kUserAgent[] = "Mozilla/5.0 (X11; Linux x86_64) LessonClientTest/1.0 (with blanks)";
const char kLocale[] = "en-GB";
const char kChildSwitchValue[] = "value with blanks";
const char kObjectName[] = "QCefClient";

std::string mode() {
  const char* value = std::getenv("LUM_ENGINE_HOST_MODE");
  return value ? value : "";
}

std::string cachePath() { return lumtest::tempHome() + "/browser cache"; }
std::string logFile() { return lumtest::tempHome() + "/browser logs/browser.log"; }

namespace {

// The run's switches, from a settings file as the hosts pass them: unsafe and request-layer switches
// included, with and without their dashes, which must not reach the engine.
void writeSettings(const std::string& path) {
  std::ofstream out(path);
  out << "# engine test host\n"
      << "user-agent = " << kUserAgent << "\n"
      << "locale=" << kLocale << "\n"
      << "cache-path=" << cachePath() << "\n"
      << "log-file=" << logFile() << "\n"
      << "js-object-name=" << kObjectName << "\n"
      << "lum-test-child-switch=" << kChildSwitchValue << "\n"
      << "js-flags=--stack-size=900 --expose-gc\n"
      << "subprocess-switch=lum-test-child-switch,js-object-name\n"
      << "--no-sandbox\n"
      << "--remote-debugging-port=9222\n"
      << "disable-web-security\n"
      << "ignore-certificate-errors\n"
      << "proxy-server=127.0.0.1:9\n";
  if (mode() == "self") out << "browser-subprocess-path=\n";
}

}  // namespace

bool onlyListing(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) return true;
  }
  return false;
}

namespace {

// Keeps an engine with a loaded page running until the process is killed.
int hold() {
  devservice::Server server;
  server.respond("GET", "/hold", devservice::Response::text("<html><body>hold</body></html>", "text/html"));
  server.start();
  QWebEnginePage page(cefstandin::EngineProfile());
  if (!load(page, QUrl(QString::fromStdString(server.baseUrl() + "/hold")))) return 3;
  std::printf("ready %d\n", static_cast<int>(::getpid()));
  std::fflush(stdout);
  return QApplication::exec();
}

}  // namespace

}  // namespace enginehost

int main(int argc, char** argv) {
  // A child of the engine (this program as its subprocess program) inherits the browser's environment
  // and runs only the process entry.
  const bool engineChild = CefCommandLine::GetGlobalCommandLine()->HasSwitch("type");
  const bool listing = enginehost::onlyListing(argc, argv);
  if (!engineChild && !listing) {
    lumtest::isolateHome();
    lumtest::limitEachCase();
    const std::string settings = lumtest::tempHome() + "/browser.ini";
    enginehost::writeSettings(settings);
    XCefSetting::IniStance()->AppendSwitch("config-file", settings);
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
    if (enginehost::mode() == "hold") {
      result = enginehost::hold();
    } else {
      result = RUN_ALL_TESTS();
    }
  }
  XCefSetting::IniStance()->UnInitializeContex();
  lumtest::removeHome();
  return result;
}
