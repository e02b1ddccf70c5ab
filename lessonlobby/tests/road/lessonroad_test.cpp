// The lesson road with both real programs: the launcher from bin/ on a display of its own against the local
// service logs in through its page, opens a lesson, downloads and unpacks its courseware and starts the
// classroom, which joins the RTC relay and reports its start and opens the lesson's courseware page from
// the unpacked folder; the teacher's page turns over the long connection turn that page; the teacher's
// class over ends the classroom, LogShipService uploads its logs, the list comes back with its status
// afresh and no classroom is left. The same launcher opens the lesson again, and the upload after that
// lesson carries what the launcher wrote since the first one. Then a second launcher that is told to
// reopen ends the first one and takes the lock, so a third one asks again.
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
#include "casehome.h"
#include "dailylogarchive.h"
#include "testenvironment.h"

#include <platform/process.h>
#include <platform/outsidejson.h>
#include <platform/registry.h>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>
#include <Poco/String.h>
#include <Poco/URI.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

using lumtest::processEventsUntil;

namespace {

// Each case has a home of its own (settings, logs, the launcher's single-instance lock, the programs this
// case started, known by their HOME): the LogShipService of a case's classroom runs on after the case in the
// home it was started in.
[[maybe_unused]] const bool kOwnHomes = lumtest::giveEachCaseItsOwnHome();

constexpr int kLive = 4404;
constexpr long long kUid = 7001;
constexpr int kWaitMs = 180000;
constexpr int kPageTurn = 300025;  // the teacher's page turn on the long connection  // whole program starts under a sanitizer on a loaded machine

QString binary(const char* name) { return QString::fromStdString(lumtest::binaryDir()) + "/" + name; }

// Runs a program on an X display of its own (1366 x 768), found without a race with other tests' displays.
QString xvfbRun() { return binary("xvfbrun"); }

QString dailyLog(const char* suffix) {
  return lumtest::dailyLogText(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/DTClass/logs",
                               suffix);
}
QString launcherLog() { return dailyLog("_liveStream.log"); }
// What the classroom wrote, for a failure's message.
std::string classroomLogs() {
  return (dailyLog("_liveRoom.log").right(6000) + "\n--- front-end action log:\n" + dailyLog("_feaction.log").right(2000))
      .toStdString();
}

// This case's own instances of a program of bin/: the ones whose HOME is this case's folder.
std::vector<long> ours(const QString& program) {
  std::vector<long> found;
  const std::string home = std::string("HOME=") + std::getenv("HOME");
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

// Ends what runs on a display of the runner's (the program and its children) and lets the runner end its
// server and window manager: a server killed outright leaves its socket in /tmp/.X11-unix.
void endOnItsDisplay(QProcess& runner) {
  if (runner.state() == QProcess::NotRunning) return;
  for (const auto& process : lumtest::descendantsOf(static_cast<pid_t>(runner.processId()))) {
    const std::string name = std::filesystem::path(process.exe).filename().string();
    if (name != "Xvfb" && name != "openbox") ::kill(process.pid, SIGKILL);
  }
  if (runner.waitForFinished(30000)) return;
  for (const auto& process : lumtest::descendantsOf(static_cast<pid_t>(runner.processId()))) ::kill(process.pid, SIGKILL);
  runner.kill();
  runner.waitForFinished();
}

// A plain HTTP proxy on 127.0.0.1 (a devservice::Server that takes any request and records it, its URI
// as the proxy got it): every request goes on to the server at port, whatever host it names.
void forwardAll(devservice::Server& proxy, uint16_t port) {
  proxy.routePrefix("", "/", [port](const devservice::Request& request) {
    Poco::Net::HTTPClientSession session("127.0.0.1", port);
    session.setTimeout(Poco::Timespan(30, 0));
    Poco::Net::HTTPRequest out(request.method, Poco::URI(request.uri).getPathAndQuery(), Poco::Net::HTTPMessage::HTTP_1_1);
    for (const auto& [name, value] : request.headers) {
      const std::string key = Poco::toLower(name);
      if (key == "proxy-connection" || key == "proxy-authorization" || key == "connection" ||
          key == "content-length" || key == "transfer-encoding")
        continue;
      out.add(name, value);
    }
    out.setContentLength(static_cast<std::streamsize>(request.body.size()));
    devservice::Response response;
    try {
      session.sendRequest(out) << request.body;
      Poco::Net::HTTPResponse in;
      std::istream& body = session.receiveResponse(in);
      response.status = static_cast<int>(in.getStatus());
      response.contentType = in.getContentType();
      for (const auto& [name, value] : in) {
        const std::string key = Poco::toLower(name);
        if (key != "content-type" && key != "content-length" && key != "transfer-encoding" && key != "connection")
          response.headers.emplace_back(name, value);
      }
      Poco::StreamCopier::copyToString(body, response.body);
    } catch (const Poco::Exception& e) {
      return devservice::Response::text("proxy: " + e.displayText(), "text/plain", 502);
    }
    return response;
  });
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
    // The lesson's courseware: the demo page, which reports the page it shows to the page records.
    courseware_->addArchive(kLive, {"lesson", 1,
                                    {{"index.html", 0, false, devservice::demoCoursewarePage(server_.baseUrl())},
                                     {"resourceMap.json", 2000, false},
                                     {"cw_coursewaredetail.json", 2000, false},
                                     {"images/big.png", 300000, true}},
                                    true});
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
    endOnItsDisplay(launcher_);
    relay_->stop();
  }

  QProcessEnvironment environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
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
  // The number of the page the courseware page showed last, 0 before it showed one.
  int coursewarePageShown() const {
    int shown = 0;
    for (const std::string& record : pages_->records()) {
      if (record.find("\"page\":\"courseware\"") == std::string::npos) continue;
      const QJsonObject object = platform::readOutsideJson(QByteArray::fromStdString(record)).object();
      if (object.value("kind").toString() == "shown") shown = object.value("number").toInt();
    }
    return shown;
  }
  // What the student page's status line said last.
  QString studentPhase() const {
    QString phase;
    for (const std::string& record : pages_->records()) {
      const QJsonObject object = platform::readOutsideJson(QByteArray::fromStdString(record)).object();
      if (object.value("page").toString() == "student" && object.value("kind").toString() == "phase")
        phase = object.value("text").toString();
    }
    return phase;
  }
  // The data of the first page event of the name, empty before one came.
  QJsonObject pageEventData(const std::string& name) const {
    for (const std::string& record : pages_->records()) {
      const QJsonObject object = platform::readOutsideJson(QByteArray::fromStdString(record)).object();
      if (object.value("kind").toString() == "event" && object.value("name").toString() == QString::fromStdString(name))
        return object.value("data").toObject();
    }
    return QJsonObject();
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
  launcher_.start(xvfbRun(), {binary("LessonLobby")});
  ASSERT_TRUE(launcher_.waitForStarted());

  ASSERT_TRUE(processEventsUntil([&] { return pageRecord("\"page\":\"student\"", "\"kind\":\"ready\""); }, kWaitMs))
      << launcher_.readAll().toStdString();
  // A first start runs the device test: the page lists the media layer's simulated devices, the first of
  // each chosen, and shows the camera's picture.
  ASSERT_TRUE(processEventsUntil([&] { return pageEvents("jsDeviceList") > 0; }, kWaitMs));
  const QJsonObject devices =
      platform::readOutsideJson(pageEventData("jsDeviceList").value("obj").toString().toUtf8()).object();
  const auto firstId = [&](const char* list) {
    return devices.value(list).toArray().at(0).toObject().value("id").toString().toStdString();
  };
  EXPECT_EQ(firstId("microphoneList"), "sim-microphone");
  EXPECT_EQ(firstId("audioList"), "sim-speaker");
  EXPECT_EQ(devices.value("cameraList").toArray().size(), 2);
  EXPECT_EQ(devices.value("microphoneID").toString(), "sim-microphone");
  EXPECT_EQ(devices.value("audioID").toString(), "sim-speaker");
  EXPECT_EQ(devices.value("cameraID").toString(), "sim-camera-1");
  ASSERT_TRUE(processEventsUntil([&] { return pageEvents("jsLocalVideoFrame") > 0; }, kWaitMs));
  EXPECT_TRUE(pageEventData("jsLocalVideoFrame").value("frame").toString().startsWith("data:image/png;base64,/9j/"));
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

  // The courseware page from the unpacked lesson, turned by the teacher's page turns over the long
  // connection (on to page 3, then back to page 2).
  ASSERT_TRUE(processEventsUntil([&] { return coursewarePageShown() == 1; }, kWaitMs)) << classroomLogs();
  ASSERT_TRUE(processEventsUntil([&] { return !longConnection_->hellos().empty(); }, kWaitMs));
  ASSERT_TRUE(processEventsUntil([&] {
    return longConnection_->push({devservice::pushItem(kLive, 1, kPageTurn, R"({"pageTurn":2,"data":3})")}) > 0;
  }, kWaitMs));
  ASSERT_TRUE(processEventsUntil([&] { return coursewarePageShown() == 3; }, kWaitMs)) << classroomLogs();
  EXPECT_TRUE(pageRecord("\"name\":\"jsH5NextPageRQ\"", "\"page\":\"courseware\""));
  ASSERT_GT(longConnection_->push({devservice::pushItem(kLive, 2, kPageTurn, R"({"pageTurn":1,"data":2})")}), 0u);
  ASSERT_TRUE(processEventsUntil([&] { return coursewarePageShown() == 2; }, kWaitMs)) << classroomLogs();
  EXPECT_TRUE(dailyLog("_feaction.log").contains("courseware page shown 2")) << classroomLogs();

  // Class over from the teacher: the classroom closes, ships its logs and goes; the list comes back.
  const size_t reloads = pageEvents("jsReload");
  const std::string over = "{\"liveId\":" + std::to_string(kLive) + ",\"timeInterval\":0}";
  ASSERT_TRUE(processEventsUntil([&] { return longConnection_->push({devservice::pushItem(kLive, 3, 300004, over)}) > 0; }, kWaitMs));
  ASSERT_TRUE(processEventsUntil([&] { return launcherLog().contains("this message is: RoomExit"); }, kWaitMs));
  ASSERT_TRUE(processEventsUntil([&] { return pageEvents("jsReload") > reloads; }, kWaitMs));
  // The student page no longer says it is entering the classroom.
  EXPECT_TRUE(processEventsUntil([&] { return studentPhase() == QString::fromUtf8("等待"); }, kWaitMs))
      << studentPhase().toStdString();
  ASSERT_TRUE(server_.waitForRequests(devservice::kLogReportPath, 1, std::chrono::milliseconds(kWaitMs)));
  ASSERT_EQ(server_.requests(devservice::kLogStoragePath).size(), 1u);
  const QString firstUpload =
      lumtest::dailyLogInArchive(server_.requests(devservice::kLogStoragePath)[0].body, "_liveStream.log");
  EXPECT_EQ(firstUpload.count("MutexState = open"), 1) << firstUpload.right(3000).toStdString();
  ASSERT_TRUE(processEventsUntil([&] { return ours(binary("LessonHall")).empty(); }, kWaitMs));
  ASSERT_EQ(ours(binary("LessonLobby")).size(), 1u);

  // The launcher lives on after the lesson, and its log with it: the next lesson, opened after the upload
  // (its courseware already unpacked), is in the log the upload at its end carries.
  const size_t joins = server_.requests("/tidal-bayhall/room/attendroom").size();
  pages_->addAction("{\"action\":\"open\",\"liveId\":" + std::to_string(kLive) + ",\"uid\":" + std::to_string(kUid) + "}");
  ASSERT_TRUE(server_.waitForRequests("/tidal-bayhall/room/attendroom", joins + 1, std::chrono::milliseconds(kWaitMs)))
      << launcher_.readAll().toStdString();
  ASSERT_TRUE(processEventsUntil([&] { return coursewarePageShown() == 1; }, kWaitMs)) << classroomLogs();
  ASSERT_TRUE(processEventsUntil([&] { return longConnection_->hellos().size() >= 2; }, kWaitMs));
  ASSERT_TRUE(processEventsUntil([&] { return longConnection_->push({devservice::pushItem(kLive, 4, 300004, over)}) > 0; }, kWaitMs));
  ASSERT_TRUE(server_.waitForRequests(devservice::kLogReportPath, 2, std::chrono::milliseconds(kWaitMs)));
  ASSERT_EQ(server_.requests(devservice::kLogStoragePath).size(), 2u);
  const QString secondUpload =
      lumtest::dailyLogInArchive(server_.requests(devservice::kLogStoragePath)[1].body, "_liveStream.log");
  EXPECT_EQ(secondUpload.count("MutexState = open"), 2) << secondUpload.right(3000).toStdString();
  EXPECT_EQ(secondUpload.count("this message is: RoomExit"), 2) << secondUpload.right(3000).toStdString();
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
  second.start(xvfbRun(), {binary("lum_lobbystart_child")});
  QByteArray secondOutput;
  ASSERT_TRUE(processEventsUntil([&] {
    secondOutput += second.readAll();
    return secondOutput.contains("holding") || second.state() == QProcess::NotRunning;
  }, kWaitMs));
  EXPECT_TRUE(secondOutput.contains(QString::fromUtf8("box: 检测到Rakuqi正在运行").toUtf8())) << secondOutput.toStdString();
  EXPECT_TRUE(ours(binary("LessonLobby")).empty());
  EXPECT_NE(::kill(static_cast<pid_t>(first), 0), 0);
  const lumtest::ChildRun third = lumtest::runChild(binary("lum_lobbystart_child").toStdString(), {},
                                                    {{"LUM_BOX_ANSWERS", "取消"}, {"QT_QPA_PLATFORM", "offscreen"}});
  EXPECT_EQ(third.exitCode, 254) << third.output;
  EXPECT_NE(third.output.find("box: 检测到Rakuqi正在运行"), std::string::npos) << third.output;
  endOnItsDisplay(second);
}

TEST_F(LessonRoadTest, ThePageLoadGoesThroughTheProxyOfTheSettings) {
  // The service under a name of its own, reached only through the student's proxy ([other] "proxy").
  devservice::Server upstream;
  forwardAll(upstream, server_.port());
  upstream.start();
  const std::string apphost = "http://lessons.example.test:" + std::to_string(server_.port());
  platform::openRegistryKey("HKEY_CURRENT_USER\\Software\\Lumora\\dtclass")->setValue("apphost", QString::fromStdString(apphost));
  {
    QSettings config(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/DTClass/config.ini",
                     QSettings::IniFormat);
    config.setValue("other/proxy", QString::fromStdString(upstream.baseUrl()));
  }

  launcher_.setProcessEnvironment(environment());
  launcher_.setProcessChannelMode(QProcess::MergedChannels);
  launcher_.start(xvfbRun(), {binary("LessonLobby")});
  ASSERT_TRUE(launcher_.waitForStarted());

  // The page loads through the browser library's loopback proxy, whose upstream is the student's proxy,
  // and its script runs (its records come the same way).
  ASSERT_TRUE(processEventsUntil([&] { return pageRecord("\"page\":\"student\"", "\"kind\":\"ready\""); }, kWaitMs))
      << launcher_.readAll().toStdString();
  bool pageThroughProxy = false;
  for (const devservice::Request& request : upstream.requests()) {
    if (request.method == "GET" && request.uri.rfind(apphost + devservice::kLobbyStudentPagePath, 0) == 0) pageThroughProxy = true;
  }
  EXPECT_TRUE(pageThroughProxy);
  EXPECT_FALSE(upstream.requests("/devservice/pageevents").empty());
  // The engine's processes are never told of the student's proxy: they speak to the loopback proxy.
  for (const auto& child : lumtest::descendantsOf(static_cast<pid_t>(launcher_.processId()))) {
    const std::string line = lumtest::commandLineText(child);
    EXPECT_EQ(line.find(":" + std::to_string(upstream.port())), std::string::npos) << line;
    EXPECT_EQ(line.find("no-proxy-server"), std::string::npos) << line;
  }
}

}  // namespace
