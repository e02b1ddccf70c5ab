// The classroom program LessonHall: its picture set, launch argument, browser switches and thread-pool
// wait, and the real program started against the local service.
#include "cefswitches.h"
#include "launchdocument.h"
#include "pictureset.h"

#include "childrun.h"
#include "dailylog.h"
#include "launcherreports.h"
#include "launcherwindow.h"
#include "devservice/classroomapi.h"
#include "devservice/coursewarepages.h"
#include "devservice/longconnection.h"
#include "devservice/rtcrelay.h"
#include "devservice/server.h"
#include "eventloopwait.h"
#include "testenvironment.h"

#include "platform/registry.h"
#include "platform/titledwindow.h"

#include <browserwidget/browserwidget.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const char kCookie[] = "lumuss-cookie-0123456789abcdef";

TEST(PictureSet, TheScreenChoosesTheMultipleAndFolder) {
  struct Case {
    int width, height, multiple;
  } cases[] = {{1366, 768, 1}, {1920, 1080, 2}, {3840, 2160, 3}, {1280, 1024, 2}, {1024, 768, 1},
               // wide screens go by their width against 1643 and 3008
               {1642, 900, 1}, {1643, 900, 2}, {3007, 1600, 2}, {3008, 1600, 3}};
  for (const Case& c : cases) {
    const PictureSet set = pictureSetFor(c.width, c.height);
    EXPECT_EQ(set.multiple, c.multiple) << c.width << "x" << c.height;
    EXPECT_EQ(set.folder, QStringLiteral("/resources/%1rx").arg(c.multiple));
  }
}

TEST(LaunchDocument, TheLastArgumentCountsAndAnEmptyOneTakesTheDocumentFromTheEnvironment) {
  ::setenv(launchdocument::kEnvironmentName, R"({"liveInfo":{"liveId":7}})", 1);
  launchdocument::takeFromEnvironment();
  EXPECT_EQ(std::getenv(launchdocument::kEnvironmentName), nullptr);
  EXPECT_EQ(launchdocument::taken(), QString(R"({"liveInfo":{"liveId":7}})"));
  struct Case {
    QStringList arguments;
    QString expected;
  } cases[] = {{{"LessonHall", ""}, R"({"liveInfo":{"liveId":7}})"},
               {{"LessonHall", "{\"a\":1}"}, "{\"a\":1}"},
               {{"LessonHall", "first", "{\"b\":2}"}, "{\"b\":2}"},
               {{"LessonHall"}, "LessonHall"}};
  for (const Case& c : cases) EXPECT_EQ(launchdocument::launchArgument(c.arguments), c.expected);
}

TEST(LessonHallSwitches, AreSetInOrderWithoutTheDebugPortAndReadTheSwitchFileBesideTheProgram) {
  auto key = platform::openRegistryKey("HKEY_CURRENT_USER\\Software\\Lumora\\dtclass");
  key->setValue("debug", "");
  key->sync();
  const std::string folder = programFolder();
  EXPECT_EQ(folder, lumtest::binaryDir());
  const auto switches = lessonHallSwitches(folder);
  ASSERT_EQ(switches.size(), 27u);
  EXPECT_EQ(switches.front(), std::make_pair(std::string("process-dpi-awareness"), std::string("PROCESS_DPI_UNAWARE")));
  EXPECT_EQ(switches[1].second, "QCefClient");
  EXPECT_EQ(switches[10].first, "--no-sandbox");
  EXPECT_EQ(switches[22].second,
            R"({"name":"commonJsAndCss","type":"Url","selecter":{"type":"FileType","key":"application/x-javascript|application/javascript|text/css",},"save":true,"md5":true,})");
  EXPECT_EQ(switches.back(), std::make_pair(std::string("config-file"), folder + "/xcef.conf"));

  // A switch file beside the program is read, whatever the working folder.
  QFile file(QString::fromStdString(folder + "/xcef.conf"));
  const bool hadFile = file.exists();
  if (!hadFile) {
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("lum-test-from-switch-file=yes\n");
    file.close();
  }
  QDir::setCurrent(QString::fromStdString(lumtest::tempHome()));
  setLessonHallSwitches(folder);
  // Read back through the browser widget, the program's only way to the browser library.
  for (const auto& [name, value] : switches) {
    EXPECT_TRUE(BrowserWidget::globalHasSwitch(QString::fromStdString(name))) << name;
  }
  EXPECT_FALSE(BrowserWidget::globalHasSwitch("--remote-debugging-port"));
  EXPECT_FALSE(BrowserWidget::globalHasSwitch("remote-debugging-port"));
  if (!hadFile) {
    EXPECT_EQ(BrowserWidget::globalGetSwitch("lum-test-from-switch-file"), "yes");
    file.remove();
  }
}

// The libraries a program's file names for the dynamic linker (its DT_NEEDED entries), as binutils'
// readelf lists them ("... (NEEDED)  Shared library: [libname.so]"); empty when it cannot read the file.
std::vector<std::string> neededLibraries(const std::string& path) {
  const lumtest::ChildRun run = lumtest::runChild("/usr/bin/readelf", {"--dynamic", path});
  std::vector<std::string> needed;
  const std::string mark = "Shared library: [";
  for (size_t at = run.output.find(mark); at != std::string::npos; at = run.output.find(mark, at)) {
    at += mark.size();
    const size_t end = run.output.find(']', at);
    if (end == std::string::npos) break;
    needed.push_back(run.output.substr(at, end - at));
  }
  return needed;
}

// The classroom reaches the browser library through the browser widget alone, as the launcher does: its
// program names the widget's library and not the browser library's, whose classes it never calls. It set
// its switches and started and stopped the browser context through `XCefSetting` itself before.
TEST(LessonHallLinks, TheBrowserLibraryIsReachedThroughTheBrowserWidgetAlone) {
  const std::vector<std::string> needed = neededLibraries(lumtest::binaryDir() + "/LessonHall");
  ASSERT_FALSE(needed.empty());
  const auto names = [&needed](const char* library) {
    return std::find(needed.begin(), needed.end(), library) != needed.end();
  };
  EXPECT_TRUE(names("libbrowserwidget.so"));
  EXPECT_FALSE(names("libbrowserview.so"));
}

TEST(ThreadPoolWait, AJobStillRunningAtTheLimitEndsTheProcessWithItsCode) {
  const std::string child = lumtest::binaryDir() + "/lum_threadpool_child";
  const lumtest::ChildRun quick = lumtest::runChild(child, {"0", "5000", "7"});
  EXPECT_EQ(quick.exitCode, 0);
  EXPECT_NE(quick.output.find("returned"), std::string::npos);

  const lumtest::ChildRun stuck = lumtest::runChild(child, {"60000", "300", "254"});
  EXPECT_EQ(stuck.exitCode, 254);
  EXPECT_NE(stuck.output.find("Thread Pool timeout."), std::string::npos) << stuck.output;
  EXPECT_NE(stuck.output.find("Terminate Current Process!"), std::string::npos);
  EXPECT_EQ(stuck.output.find("returned"), std::string::npos);
}

// The real program, started the way the launcher starts it.
class LessonHallProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    api_ = devservice::installClassroomApi(server_);
    longConnection_ = devservice::installLongConnection(server_);
    relay_ = devservice::installRtcRelay(server_);
    pages_ = devservice::installCoursewarePages(server_);
    server_.start();
  }
  void TearDown() override { relay_->stop(); }

  QString document() const {
    return QString(R"({"apphost":"%1","lumuss":"%2","version":"2.0.6","liveInfo":{"liveId":2002},)"
                   R"("curUserInfo":{"userUid":7001},"sdk":{"sdkType":1,"token":"rtc-token-secret-77",)"
                   R"("appId":"0123456789abcdef0123456789abcdef"},"courseWare":{"path":"%1%3","url":"%1%3"}})")
        .arg(QString::fromStdString(server_.baseUrl()), kCookie, devservice::kCoursewarePagePath);
  }
  static QString program() { return QString::fromStdString(lumtest::binaryDir() + "/LessonHall"); }
  static QString dataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/DTClass/";
  }
  static QString logText() {
    return lumtest::dailyLogText(dataFolder() + "logs", "_liveRoom.log");
  }
  void start(QProcess& process, const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(launchdocument::kEnvironmentName, document());
    environment.insert("LUM_RTC_RELAY", QString::fromStdString(devservice::rtcRelayUrl(server_)));
    environment.insert("LUM_RTC_DEVICES", "simulated");
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program(), arguments);
  }
  lumtest::ChildRun runToEnd(const std::vector<std::string>& arguments) {
    return lumtest::runChild(program().toStdString(), arguments,
                             {{launchdocument::kEnvironmentName, document().toStdString()}});
  }

  devservice::Server server_;
  std::shared_ptr<devservice::ClassroomApi> api_;
  std::shared_ptr<devservice::LongConnection> longConnection_;
  std::shared_ptr<devservice::RtcRelay> relay_;
  std::shared_ptr<devservice::CoursewarePages> pages_;
};

TEST_F(LessonHallProgram, StartsFromTheDocumentInItsEnvironmentLogsTheBannerMaskedAndSignsIn) {
  QProcess process;
  start(process, {""});
  ASSERT_TRUE(server_.waitForRequests(devservice::kLongConnSignPath, 1, std::chrono::seconds(60)));
  ASSERT_TRUE(lumtest::processEventsUntil([&] { return !longConnection_->hellos().empty(); }, 60000));
  EXPECT_EQ(server_.requests(devservice::kLongConnSignPath).front().cookie("lumuss"), kCookie);
  EXPECT_TRUE(longConnection_->hellos().front().accepted);
  ASSERT_TRUE(lumtest::processEventsUntil([] { return platform::TitledWindow::find("LessonHall").isWindow(); }));
  // The shown window asks for the lesson's saved state.
  ASSERT_TRUE(server_.waitForRequests("/tidal-bayhall/room/getimage", 1, std::chrono::seconds(60)));
  EXPECT_NE(server_.requests("/tidal-bayhall/room/getimage").front().body.find("\"liveId\":2002"), std::string::npos);
  // The courseware page loads with the login cookie: the window makes it once the engine's cookie store
  // is there.
  ASSERT_TRUE(server_.waitForRequests(devservice::kCoursewarePagePath, 1, std::chrono::seconds(60)));
  EXPECT_EQ(server_.requests(devservice::kCoursewarePagePath).front().cookie("lumuss"), kCookie);
  process.kill();
  process.waitForFinished();

  const QString log = logText();
  EXPECT_TRUE(log.contains(QString(76, '=') + "\n")) << log.toStdString();
  EXPECT_TRUE(log.contains("LUMLiveRoom start!:"));
  EXPECT_TRUE(log.contains(QString::fromUtf8("initCef code：-")));
  EXPECT_TRUE(log.contains("\"liveId\":2002"));
  EXPECT_FALSE(log.contains(kCookie));
  EXPECT_FALSE(log.contains("rtc-token-secret-77"));
  EXPECT_FALSE(QString::fromUtf8(process.readAll()).contains(kCookie));
}

TEST_F(LessonHallProgram, JoinsTheRtcChannelAttendsTheRoomAndTellsTheLauncherOnce) {
  LauncherWindow launcher;
  ASSERT_TRUE(launcher.waitUntilListening());
  QProcess process;
  start(process, {""});
  ASSERT_TRUE(server_.waitForRequests("/tidal-bayhall/room/attendroom", 1, std::chrono::seconds(120)));
  ASSERT_TRUE(launcher.waitFor(LauncherWindow::line(launcherreports::initSucceed())));
  ASSERT_TRUE(lumtest::processEventsUntil([&] { return !longConnection_->hellos().empty(); }, 60000));
  // The sign request comes before the attend request (the hello needs the sign's answer).
  std::vector<std::string> order;
  for (const devservice::Request& request : server_.requests()) {
    if (request.path == devservice::kLongConnSignPath || request.path == "/tidal-bayhall/room/attendroom")
      order.push_back(request.path);
  }
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order.front(), devservice::kLongConnSignPath);
  EXPECT_TRUE(longConnection_->hellos().front().accepted);
  const std::vector<devservice::RtcJoin> joins = relay_->joins();
  ASSERT_FALSE(joins.empty());
  EXPECT_EQ(joins.front().channel, "2002");
  EXPECT_EQ(joins.front().uid, 7001u);
  process.kill();
  process.waitForFinished();
  EXPECT_EQ(launcher.reports(), QList<QByteArray>{LauncherWindow::line(launcherreports::initSucceed())});
}

TEST_F(LessonHallProgram, TheLastOfSeveralArgumentsIsTheDocument) {
  QProcess process;
  QString other = document();
  other.replace("2002", "3003");
  start(process, {"first", other});
  ASSERT_TRUE(lumtest::processEventsUntil([] { return platform::TitledWindow::find("LessonHall").isWindow(); }, 60000));
  process.kill();
  process.waitForFinished();
  EXPECT_TRUE(logText().contains("\"liveId\":3003"));
}

TEST_F(LessonHallProgram, ExitCodesOfAFailedCrashReporterASecondStartAndBoth) {
  // A second start brings the first window to the front and ends with -2.
  QProcess first;
  start(first, {""});
  ASSERT_TRUE(lumtest::processEventsUntil([] { return platform::TitledWindow::find("LessonHall").isWindow(); }, 60000));
  const lumtest::ChildRun second = runToEnd({""});
  EXPECT_EQ(second.exitCode, 254) << second.output;
  EXPECT_TRUE(lumtest::processEventsUntil([] { return logText().contains("restored and raised"); }));

  // Both a failed crash reporter and a second start: still -2.
  QDir(dataFolder() + "crash").removeRecursively();
  QFile blocker(dataFolder() + "crash");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const lumtest::ChildRun both = runToEnd({""});
  EXPECT_EQ(both.exitCode, 254) << both.output;
  first.kill();
  first.waitForFinished();

  // The crash reporter alone: -1, and no window.
  const int windowsBefore = logText().count("desk availableGeometry");
  const lumtest::ChildRun failed = runToEnd({""});
  EXPECT_EQ(failed.exitCode, 255) << failed.output;
  // Logged before the daily log opens: it goes to the standard error.
  EXPECT_NE(failed.output.find("crash install false:"), std::string::npos) << failed.output;
  EXPECT_EQ(logText().count("desk availableGeometry"), windowsBefore);
  QFile::remove(dataFolder() + "crash");
}

TEST_F(LessonHallProgram, AThreadPoolJobStillRunningAtTheEndTerminatesTheProgramWithItsExitCode) {
  // A job on the program's thread pool that outlives it by far; the failed crash reporter gives the
  // program an exit code of its own (-1) and ends it without a window.
  QDir().mkpath(dataFolder());
  QDir(dataFolder() + "crash").removeRecursively();
  QFile blocker(dataFolder() + "crash");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString done = QString::fromStdString(lumtest::tempHome()) + "/pool-job-done";
  const char* asan = std::getenv("ASAN_OPTIONS");
  const char* preloaded = std::getenv("LD_PRELOAD");
  const lumtest::ChildRun run = lumtest::runChild(
      program().toStdString(), {""},
      {{launchdocument::kEnvironmentName, document().toStdString()},
       {"LD_PRELOAD", lumtest::binaryDir() + "/liblum_pooljob_preload.so" +
                          (preloaded && *preloaded ? ":" + std::string(preloaded) : std::string())},
       // The preloaded library comes before the sanitizer's runtime in the load order.
       {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"},
       {"LUM_TEST_POOL_JOB_MS", "600000"},
       {"LUM_TEST_POOL_JOB_DONE", done.toStdString()}});
  QFile::remove(dataFolder() + "crash");
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.exitCode, 255) << run.output;
  // Logged after the daily log is released: on the standard error.
  EXPECT_NE(run.output.find("Thread Pool timeout."), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Terminate Current Process!"), std::string::npos) << run.output;
  EXPECT_FALSE(QFile::exists(done));
}

}  // namespace
