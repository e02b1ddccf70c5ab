// The classroom program LessonHall against the devservice program, the test in the launcher's place: a
// "LessonLobby" window of its own and LessonHall started by full path with one empty argument and the
// launch document in its environment. The RTC engine's errors, raised through the relay, reach the
// launcher as start failures; and the classroom's half of the lesson road: the start report, the teacher's
// class over with its countdown, the exit report, the room left at the service, the logs shipped and the
// program gone with exit code 0; and a sound played on a machine without a sound server leaves no JACK
// files.
#include "launcherreports.h"
#include "launcherwindow.h"

#include "devservice/coursewarepages.h"
#include "processtree.h"
#include "casehome.h"
#include "dailylogarchive.h"
#include "eventloopwait.h"
#include "testenvironment.h"

#include "platform/registry.h"
#include "platform/registrykey.h"

#include <Poco/Base64Decoder.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>

#include <QStringList>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

namespace {

// Each case has a home of its own: the LogShipService a case's classroom starts at its close runs on after
// the case and empties the log folder of the home it was started in, and the cases read the classroom's
// logs and settings there.
[[maybe_unused]] const bool kOwnHomes = lumtest::giveEachCaseItsOwnHome();

constexpr int kLive = 2002;
constexpr int kUid = 7001;
const char kCookie[] = "road-cookie-0123456789";
// Whole program starts under a sanitizer on a loaded two-core machine.
constexpr int kWaitMs = 240000;

// Sleeps in the event loop between checks, so the programs this test started get the cores.
bool waitUntil(const std::function<bool()>& condition, int limitMs = kWaitMs) {
  return lumtest::runEventLoopUntil(condition, limitMs);
}

QString binary(const char* name) { return QString::fromStdString(lumtest::binaryDir()) + "/" + name; }

QString dataFolder() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/DTClass/"; }

QString classroomLog() { return lumtest::dailyLogText(dataFolder() + "logs", "_liveRoom.log"); }

// Whether the process has a shared library of that file name mapped.
bool mapsLibrary(qint64 pid, const std::string& name) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.size() > name.size() && line.compare(line.size() - name.size() - 1, std::string::npos, "/" + name) == 0)
      return true;
  }
  return false;
}

// The devservice program as a child: its base URL and relay URL from what it prints, its routes called
// over HTTP.
class DevServiceProgram {
 public:
  DevServiceProgram() {
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(binary("devservice"), QStringList());
  }
  ~DevServiceProgram() {
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
      process_.kill();
      process_.waitForFinished();
    }
  }
  bool waitUntilListening() {
    return waitUntil([&] {
             output_ += process_.readAllStandardOutput();
             return (output_.contains("rtc relay ") && output_.endsWith('\n')) || process_.state() == QProcess::NotRunning;
           }, 60000) &&
           !baseUrl().isEmpty();
  }
  QString printed(const QByteArray& label) const {
    for (const QByteArray& line : output_.split('\n'))
      if (line.startsWith(label + " ")) return QString::fromUtf8(line.mid(label.size() + 1));
    return {};
  }
  QString baseUrl() const { return printed("devservice"); }
  QString relayUrl() const { return printed("rtc relay"); }

  // One call; the answer's JSON object (null when there is none).
  Poco::JSON::Object::Ptr call(const std::string& method, const std::string& pathAndQuery, const std::string& body = "") {
    const Poco::URI base(baseUrl().toStdString());
    Poco::Net::HTTPClientSession session(base.getHost(), base.getPort());
    session.setTimeout(Poco::Timespan(30, 0));
    Poco::Net::HTTPRequest request(method, pathAndQuery, Poco::Net::HTTPMessage::HTTP_1_1);
    request.setContentType("application/json");
    request.setContentLength(static_cast<std::streamsize>(body.size()));
    session.sendRequest(request) << body;
    Poco::Net::HTTPResponse response;
    std::string text;
    Poco::StreamCopier::copyToString(session.receiveResponse(response), text);
    try {
      return Poco::JSON::Parser().parse(text).extract<Poco::JSON::Object::Ptr>();
    } catch (...) {
      return nullptr;
    }
  }
  // How many open connections a control call reached.
  int reached(const std::string& path, const std::string& body) {
    const Poco::JSON::Object::Ptr answer = call("POST", path, body);
    return answer && answer->getObject("data") ? answer->getObject("data")->optValue<int>("connections", 0) : -1;
  }
  // The requests of one path the program received so far.
  Poco::JSON::Array::Ptr requests(const std::string& path) {
    const Poco::JSON::Object::Ptr answer = call("GET", "/devservice/requests?path=" + path);
    if (!answer || !answer->getObject("data")) return new Poco::JSON::Array;
    return answer->getObject("data")->getArray("requests");
  }

 private:
  QProcess process_;
  QByteArray output_;
};

std::string decodeBase64(const std::string& text) {
  std::istringstream in(text);
  Poco::Base64Decoder decoder(in);
  std::string bytes;
  Poco::StreamCopier::copyToString(decoder, bytes);
  return bytes;
}

class ClassroomRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.waitUntilListening()) << "the devservice program did not start";
    ASSERT_TRUE(launcher_.waitUntilListening());
  }
  void TearDown() override {
    if (classroom_.state() != QProcess::NotRunning) {
      classroom_.kill();
      classroom_.waitForFinished();
    }
  }

  QString document() const {
    const QString base = service_.baseUrl();
    return QString(R"({"apphost":"%1","lumuss":"%2","version":"2.0.6","liveInfo":{"liveId":%3,"noticeTimeInterval":10},)"
                   R"("curUserInfo":{"userUid":%4},"sdk":{"sdkType":1,"token":"rtc-token-77",)"
                   R"("appId":"0123456789abcdef0123456789abcdef"},"courseWare":{"path":"%1%5","url":"%1%5"}})")
        .arg(base, kCookie)
        .arg(kLive)
        .arg(kUid)
        .arg(devservice::kCoursewarePagePath);
  }
  // As the launcher starts it: by full path, one empty argument, the document in the environment.
  void startClassroom(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment()) {
    environment.insert("LESSONHALL_LAUNCH_JSON", document());
    environment.insert("LUM_RTC_RELAY", service_.relayUrl());
    environment.insert("LUM_RTC_DEVICES", "simulated");
    classroom_.setProcessEnvironment(environment);
    classroom_.setProcessChannelMode(QProcess::MergedChannels);
    classroom_.start(binary("LessonHall"), {""});
    ASSERT_TRUE(classroom_.waitForStarted());
  }
  bool classroomEnded() {
    return waitUntil([&] { return classroom_.state() == QProcess::NotRunning; });
  }
  // No LessonHall among this test's descendants.
  static bool noClassroomLeft() {
    for (const lumtest::ProcessRecord& process : lumtest::descendantsOf(::getpid())) {
      if (process.exe == binary("LessonHall").toStdString()) return false;
    }
    return true;
  }
  QString output() { return QString::fromUtf8(classroom_.readAll()); }
  // Whether the launcher got the report after its first `before` ones.
  bool reported(int before, const QByteArray& line) {
    return waitUntil([&] { return launcher_.reports().mid(before).contains(line); });
  }

  DevServiceProgram service_;
  LauncherWindow launcher_;
  QProcess classroom_;
};

TEST_F(ClassroomRoad, EngineErrorsReportTheStartFailureToTheLauncherAndCloseTheClassroom) {
  const QByteArray started = LauncherWindow::line(launcherreports::initSucceed());
  const QByteArray exited = LauncherWindow::line(launcherreports::roomExit());
  struct Case {
    std::vector<int> codes;  // raised in this order, each once the classroom logged the one before
    QByteArray failure;
  } cases[] = {
      // 18 is no start failure: the 17 after it is the first report.
      {{18, 17}, LauncherWindow::line(launcherreports::initError(QString::fromUtf8("教室初始化失败，请重试！"), 101))},
      {{109}, LauncherWindow::line(launcherreports::initError(QString::fromUtf8("教室初始化失败，请联系教务！"), 102))},
  };
  for (const Case& c : cases) {
    const int before = launcher_.reports().size();
    startClassroom();
    ASSERT_TRUE(reported(before, started)) << output().toStdString();
    for (size_t i = 0; i < c.codes.size(); ++i) {
      const int code = c.codes[i];
      const std::string error = R"({"error":{"code":)" + std::to_string(code) + R"(,"message":"engine error"}})";
      ASSERT_TRUE(waitUntil([&] { return service_.reached("/devservice/rtc/mode", error) > 0; })) << code;
      // The next error only once this one was taken (the last one closes the classroom, whose logs then
      // go to the service and leave the folder).
      if (i + 1 == c.codes.size()) break;
      const QString logged = QString("err:  %1 string:  engine error").arg(code);
      ASSERT_TRUE(waitUntil([&] { return classroomLog().contains(logged); })) << code;
    }
    ASSERT_TRUE(reported(before, exited)) << output().toStdString();
    ASSERT_TRUE(classroomEnded()) << c.codes.back();
    EXPECT_EQ(classroom_.exitStatus(), QProcess::NormalExit) << c.codes.back();
    EXPECT_EQ(classroom_.exitCode(), 0) << c.codes.back();
    EXPECT_EQ(launcher_.reports().mid(before), (QList<QByteArray>{started, c.failure, exited})) << c.codes.back();
    EXPECT_TRUE(noClassroomLeft());
  }
}

// A machine without a sound server: no PulseAudio server answers and no JACK server runs under the name
// the JACK library would look for. The classroom ranks GStreamer's JACK elements itself (the test
// environment's ranking is taken away), so a reward's chime leaves no JACK database in /dev/shm.
TEST_F(ClassroomRoad, ASoundPlayedWithoutASoundServerLeavesNoJackFiles) {
  const std::string jackDatabase = "/dev/shm/jack_db-" + std::to_string(::getuid());
  if (std::filesystem::exists(jackDatabase)) GTEST_SKIP() << jackDatabase << " is there already: a JACK client ran";
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("GST_PLUGIN_FEATURE_RANK");
  environment.insert("PULSE_SERVER", "unix:" + QString::fromStdString(lumtest::tempHome()) + "/no-sound-server");
  environment.insert("JACK_DEFAULT_SERVER", QString("lumtest-none-%1").arg(::getpid()));
  startClassroom(environment);
  ASSERT_TRUE(reported(0, LauncherWindow::line(launcherreports::initSucceed()))) << output().toStdString();

  // The whole class's reward plays its chime: GStreamer's automatic sink tries the sinks in rank order,
  // PulseAudio's first.
  const std::string reward = "{\"to_liveid\":" + std::to_string(kLive) + ",\"msg_id\":3,\"sig_no\":300034,"
                             "\"data\":{\"timestamp\":" + std::to_string(::time(nullptr)) + ",\"type\":1,\"beanNum\":1}}";
  ASSERT_TRUE(waitUntil([&] { return service_.reached("/devservice/push", reward) > 0; }));
  const qint64 pid = classroom_.processId();
  ASSERT_TRUE(waitUntil([&] { return mapsLibrary(pid, "libgstpulseaudio.so"); }, 60000))
      << "the classroom tried no sound sink\n" << output().toStdString();

  const std::string over = "{\"to_liveid\":" + std::to_string(kLive) + ",\"msg_id\":4,\"sig_no\":300004,"
                           "\"data\":{\"liveId\":" + std::to_string(kLive) + ",\"timeInterval\":1}}";
  ASSERT_TRUE(waitUntil([&] { return service_.reached("/devservice/push", over) > 0; }));
  ASSERT_TRUE(classroomEnded());
  EXPECT_EQ(classroom_.exitCode(), 0);
  EXPECT_FALSE(std::filesystem::exists(jackDatabase)) << output().toStdString();
}

TEST_F(ClassroomRoad, TheClassroomsHalfOfTheLessonRoad) {
  platform::openRegistryKey("HKEY_CURRENT_USER\\Software\\lum\\lumLiving\\Settings")->setValue("Delog", false);
  startClassroom();
  ASSERT_TRUE(reported(0, LauncherWindow::line(launcherreports::initSucceed()))) << output().toStdString();
  EXPECT_EQ(service_.requests("/tidal-bayhall/room/attendroom")->size(), 1u);

  // The teacher ends the class: a countdown of three seconds, then the classroom closes.
  const std::string over = "{\"to_liveid\":" + std::to_string(kLive) + ",\"msg_id\":2,\"sig_no\":300004,"
                           "\"data\":{\"liveId\":" + std::to_string(kLive) + ",\"timeInterval\":3}}";
  ASSERT_TRUE(waitUntil([&] { return service_.reached("/devservice/push", over) > 0; }));
  ASSERT_TRUE(reported(0, LauncherWindow::line(launcherreports::roomExit()))) << output().toStdString();
  ASSERT_TRUE(classroomEnded());
  EXPECT_EQ(classroom_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(classroom_.exitCode(), 0) << output().toStdString();
  EXPECT_TRUE(noClassroomLeft());
  EXPECT_EQ(launcher_.reports(), (QList<QByteArray>{LauncherWindow::line(launcherreports::initSucceed()),
                                                    LauncherWindow::line(launcherreports::roomExit())}));
  // The room left at the service, with the lesson's cookie.
  const Poco::JSON::Array::Ptr leaves = service_.requests("/tidal-bayhall/room/leaveroom");
  ASSERT_EQ(leaves->size(), 1u);
  EXPECT_NE(leaves->getObject(0)->getValue<std::string>("body").find("\"liveId\":2002"), std::string::npos);
  EXPECT_EQ(leaves->getObject(0)->getObject("cookies")->optValue<std::string>("lumuss", ""), kCookie);

  // LogShipService, started at the close, uploads the logs folder and reports it; "Delog" says so.
  ASSERT_TRUE(waitUntil([&] { return service_.requests("/tidal-bayhall/loginfo/loguploadnew")->size() == 1; }));
  const Poco::JSON::Array::Ptr headers = service_.requests("/tidal-bayhall/loginfo/getheader");
  ASSERT_EQ(headers->size(), 1u);
  EXPECT_EQ(headers->getObject(0)->getValue<std::string>("query"), "liveId=2002&lumUid=7001&fileName=.zip");
  const Poco::JSON::Array::Ptr archives = service_.requests("/loginfo/storage");
  ASSERT_EQ(archives->size(), 1u);
  const QString log = lumtest::dailyLogInArchive(
      decodeBase64(archives->getObject(0)->getValue<std::string>("bodyBase64")), "_liveRoom.log");
  // The log it shipped: the countdown ran down second by second before the close, and the room was left.
  const int two = log.indexOf("countdown 2");
  const int one = log.indexOf("countdown 1");
  const int close = log.indexOf("onCloseLiveRoom");
  EXPECT_TRUE(two >= 0 && one > two && close > one) << log.right(4000).toStdString();
  EXPECT_TRUE(log.contains("LUMLiveRoom start!:"));
  std::string delog;
  ASSERT_TRUE(waitUntil([&] {
    return platform::readRegistryText("HKEY_CURRENT_USER\\Software\\lum\\lumLiving\\Settings", "Delog", delog) &&
           delog == "true";
  })) << delog;
}

}  // namespace
