// The lesson road with both real programs: the launcher from bin/ under xvfb-run against the local
// service logs in through its page, opens a lesson, downloads and unpacks its courseware and starts the
// classroom, which joins the RTC relay and reports its start; the teacher's class over ends the
// classroom, LogShipService uploads its logs, the list comes back and no classroom is left. Then a second
// launcher that is told to reopen ends the first one and takes the lock, so a third one asks again.
#include "childrun.h"
#include "devservice/classroomapi.h"
#include "devservice/courseware.h"
#include "devservice/lobbypages.h"
#include "devservice/logupload.h"
#include "devservice/longconnection.h"
#include "devservice/rtcrelay.h"
#include "devservice/server.h"
#include "eventloopwait.h"
#include "processtree.h"
#include "programinstances.h"
#include "testenvironment.h"

#include <platform/process.h>
#include <platform/registry.h>

#include <QDate>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

using lumtest::processEventsUntil;

namespace {

constexpr int kLive = 4404;
constexpr long long kUid = 7001;
constexpr int kWaitMs = 180000;  // whole program starts under a sanitizer on a loaded machine

QString binary(const char* name) { return QString::fromStdString(lumtest::binaryDir()) + "/" + name; }

QString launcherLog() {
  QFile file(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/DTClass/logs/" +
             QDate::currentDate().toString("yyyy_MM_dd") + "_liveStream.log");
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// This test's own instances of a program of bin/: the ones whose HOME is this test's folder.
std::vector<long> ours(const QString& program) {
  std::vector<long> found;
  const std::string home = "HOME=" + lumtest::tempHome();
  for (long pid : lobby::programInstances(program)) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string entry;
    while (std::getline(text, entry, '\0')) {
      if (entry == home) {
        found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

class LessonRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    api_ = devservice::installClassroomApi(server_);
    courseware_ = devservice::installCourseware(server_);
    pages_ = devservice::installLobbyPages(server_);
    devservice::installLogUpload(server_);
    longConnection_ = devservice::installLongConnection(server_);
    relay_ = devservice::installRtcRelay(server_);
    server_.start();
    courseware_->addArchive(kLive, {"lesson", 3, {{"index.html", 4000, false}, {"big.png", 300000, true}}, true});
    // The live information as the service gives it: the courseware and the RTC keys.
    std::string live = courseware_->roomInitData(kLive);
    live.insert(live.rfind('}'), R"(,"sdkMode":1,"appId":"2.4.0.5:0123456789abcdef0123456789abcdef","token":"rtc-token-77")");
    api_->setReply("/tidal-bayhall/room/roominit", {0, "", live});
    platform::openRegistryKey("HKEY_CURRENT_USER\\Software\\Lumora\\dtclass")
        ->setValue("apphost", QString::fromStdString(server_.baseUrl()));
  }
  void TearDown() override {
    for (const char* name : {"LessonLobby", "LessonHall"}) {
      for (long pid : ours(binary(name))) platform::killProcess(pid);
    }
    if (launcher_.state() != QProcess::NotRunning) {
      for (const auto& child : lumtest::descendantsOf(static_cast<pid_t>(launcher_.processId()))) ::kill(child.pid, SIGKILL);
      launcher_.kill();
      launcher_.waitForFinished();
    }
    relay_->stop();
  }

  QProcessEnvironment environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    // Mesa's driver keeps blocks past the leak check.
    environment.insert("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0:detect_stack_use_after_return=0");
    environment.insert("LUM_RTC_RELAY", QString::fromStdString(devservice::rtcRelayUrl(server_)));
    environment.insert("LUM_RTC_DEVICES", "simulated");
    return environment;
  }

  bool pageRecord(const std::string& a, const std::string& b) const {
    for (const std::string& record : pages_->records()) {
      if (record.find(a) != std::string::npos && record.find(b) != std::string::npos) return true;
    }
    return false;
  }
  size_t pageEvents(const std::string& name) const {
    size_t count = 0;
    for (const std::string& record : pages_->records()) {
      if (record.find("\"kind\":\"event\"") != std::string::npos && record.find("\"name\":\"" + name + "\"") != std::string::npos) ++count;
    }
    return count;
  }

  devservice::Server server_;
  std::shared_ptr<devservice::ClassroomApi> api_;
  std::shared_ptr<devservice::Courseware> courseware_;
  std::shared_ptr<devservice::LobbyPages> pages_;
  std::shared_ptr<devservice::LongConnection> longConnection_;
  std::shared_ptr<devservice::RtcRelay> relay_;
  QProcess launcher_;
};

TEST_F(LessonRoadTest, FromTheLoginToTheClassroomAndBackToTheList) {
  launcher_.setProcessEnvironment(environment());
  launcher_.setProcessChannelMode(QProcess::MergedChannels);
  launcher_.start("/usr/bin/xvfb-run", {"-a", "-s", "-screen 0 1366x768x24", binary("LessonLobby")});
  ASSERT_TRUE(launcher_.waitForStarted());

  ASSERT_TRUE(processEventsUntil([&] { return pageRecord("\"page\":\"student\"", "\"kind\":\"ready\""); }, kWaitMs))
      << launcher_.readAll().toStdString();
  pages_->addAction(R"({"action":"listen","name":"jsReload"})");
  pages_->addAction(R"({"action":"login","cookie":"road-cookie-0123"})");
  ASSERT_TRUE(processEventsUntil([&] { return pageEvents("jsSetCookieFinish") > 0; }, kWaitMs));
  pages_->addAction("{\"action\":\"open\",\"liveId\":" + std::to_string(kLive) + ",\"uid\":" + std::to_string(kUid) + "}");
  ASSERT_TRUE(processEventsUntil([&] { return pageEvents("jsZipFinished") > 0; }, kWaitMs));
  EXPECT_GT(pageEvents("jsDownloadFinish"), 0u);

  // The classroom beside the launcher, with the document in its environment and nothing on its command line.
  ASSERT_TRUE(processEventsUntil([&] { return ours(binary("LessonHall")).size() == 1; }, kWaitMs));
  const long classroom = ours(binary("LessonHall"))[0];
  EXPECT_EQ(platform::processArguments(classroom), (std::vector<std::string>{binary("LessonHall").toStdString(), ""}));
  ASSERT_TRUE(server_.waitForRequests("/tidal-bayhall/room/attendroom", 1, std::chrono::milliseconds(kWaitMs)));
  ASSERT_TRUE(processEventsUntil([&] { return launcherLog().contains("this message is: InitSucceed"); }, kWaitMs))
      << launcherLog().toStdString();
  EXPECT_FALSE(relay_->joins().empty());
  EXPECT_EQ(server_.requests("/tidal-bayhall/room/attendroom").front().cookie("lumuss"), "road-cookie-0123");

  // Class over from the teacher: the classroom closes, ships its logs and goes; the list comes back.
  ASSERT_TRUE(processEventsUntil([&] { return !longConnection_->hellos().empty(); }, kWaitMs));
  const size_t reloads = pageEvents("jsReload");
  const std::string over = "{\"liveId\":" + std::to_string(kLive) + ",\"timeInterval\":0}";
  ASSERT_TRUE(processEventsUntil([&] { return longConnection_->push({devservice::pushItem(kLive, 1, 300004, over)}) > 0; }, kWaitMs));
  ASSERT_TRUE(processEventsUntil([&] { return launcherLog().contains("this message is: RoomExit"); }, kWaitMs));
  ASSERT_TRUE(processEventsUntil([&] { return pageEvents("jsReload") > reloads; }, kWaitMs));
  ASSERT_TRUE(server_.waitForRequests(devservice::kLogReportPath, 1, std::chrono::milliseconds(kWaitMs)));
  EXPECT_FALSE(server_.requests(devservice::kLogStoragePath).empty());
  ASSERT_TRUE(processEventsUntil([&] { return ours(binary("LessonHall")).empty(); }, kWaitMs));
  ASSERT_EQ(ours(binary("LessonLobby")).size(), 1u);

  // A second launcher, told to reopen, ends the first one and holds the lock: a third one asks again.
  const long first = ours(binary("LessonLobby"))[0];
  QProcess second;
  QProcessEnvironment secondEnvironment = environment();
  secondEnvironment.insert("LUM_BOX_ANSWERS", QString::fromUtf8("重新打开"));
  secondEnvironment.insert("LUM_CHILD_HOLD", "1");
  second.setProcessEnvironment(secondEnvironment);
  second.setProcessChannelMode(QProcess::MergedChannels);
  second.start("/usr/bin/xvfb-run", {"-a", "-s", "-screen 0 1366x768x24", binary("lum_lobbystart_child")});
  QByteArray secondOutput;
  ASSERT_TRUE(processEventsUntil([&] {
    secondOutput += second.readAll();
    return secondOutput.contains("holding") || second.state() == QProcess::NotRunning;
  }, kWaitMs));
  EXPECT_TRUE(secondOutput.contains(QString::fromUtf8("box: 检测到Rakuqi正在运行").toUtf8())) << secondOutput.toStdString();
  EXPECT_TRUE(ours(binary("LessonLobby")).empty());
  EXPECT_NE(::kill(static_cast<pid_t>(first), 0), 0);
  const lumtest::ChildRun third = lumtest::runChild(binary("lum_lobbystart_child").toStdString(), {},
                                                    {{"LUM_BOX_ANSWERS", "取消"}, {"QT_QPA_PLATFORM", "offscreen"},
                                                     {"ASAN_OPTIONS", "detect_leaks=0"}});
  EXPECT_EQ(third.exitCode, 254) << third.output;
  EXPECT_NE(third.output.find("box: 检测到Rakuqi正在运行"), std::string::npos) << third.output;
  for (const auto& child : lumtest::descendantsOf(static_cast<pid_t>(second.processId()))) ::kill(child.pid, SIGKILL);
  second.kill();
  second.waitForFinished();
}

}  // namespace
