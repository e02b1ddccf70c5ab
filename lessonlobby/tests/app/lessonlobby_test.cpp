// The launcher's application object over a recording page, with a stand-in classroom program in a folder
// of its own: the classroom start (one empty argument, the document in the environment, none of the
// launcher's descriptors, a running one ended first), the supervision timer, the classroom's reports and the way out.
#include "recordingpage.h"

#include "clessonlobby.h"
#include "descriptorlisting.h"
#include "devservice/classroomapi.h"
#include "devservice/courseware.h"
#include "devservice/server.h"
#include "dtshellclasslistdlg.h"
#include "eventloopwait.h"
#include "messagecapture.h"
#include "programinstances.h"
#include "testenvironment.h"
#include "usagerecords.h"
#include "xstreamdata.h"

#include <platform/outsidejson.h>
#include <platform/process.h>
#include <platform/registry.h>
#include <widgetkit/xframeanimations.h>
#include <widgetkit/xshadows.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using lumtest::processEventsUntil;

namespace {

struct Service {
  devservice::Server server;
  std::shared_ptr<devservice::ClassroomApi> api;
  std::shared_ptr<devservice::Courseware> courseware;
};

Service& service() {
  static Service* instance = [] {
    auto* s = new Service;
    s->api = devservice::installClassroomApi(s->server);
    s->courseware = devservice::installCourseware(s->server);
    s->server.start();
    // Stopped when the cases are over: a connection thread still serving while the libraries' statics
    // are destroyed can throw, and the program would end in std::terminate after every case passed.
    lumtest::atTestsEnd([s] { s->server.stop(); });
    platform::openRegistryKey("HKEY_CURRENT_USER\\Software\\Lumora\\dtclass")
        ->setValue("apphost", QString::fromStdString(s->server.baseUrl()));
    return s;
  }();
  return *instance;
}

// What the stand-in classrooms wrote, one object per start.
QList<QJsonObject> standinStarts(const QString& record) {
  QList<QJsonObject> starts;
  QFile file(record);
  if (!file.open(QIODevice::ReadOnly)) return starts;
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (!line.isEmpty()) starts << platform::readOutsideJson(line).object();
  }
  return starts;
}

class LessonLobbyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service();
    RecordingPage::install();
    folder_ = QString::fromStdString(lumtest::tempHome()) + "/install" + QString::number(++count_);
    QDir().mkpath(folder_);
    program_ = folder_ + "/LessonHall";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(lumtest::binaryDir() + "/lum_classroom_standin"), program_));
    QFile::setPermissions(program_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    record_ = folder_ + "/starts.jsonl";
    qputenv("LUM_STANDIN_RECORD", QFile::encodeName(record_));
    xStreamData::instance()->setClassroomFolder(folder_);
    xStreamData::instance()->clearOpening();
    xStreamData::instance()->setCloseEnabled(true);
    lobby_ = std::make_unique<CLessonLobby>();
    lobby_->showClassList();
    page_ = RecordingPage::last();
    ASSERT_NE(page_, nullptr);
  }
  void TearDown() override {
    lobby::endProgramInstances(xStreamData::instance()->classroomProgram());
    if (lobby_ && lobby_->dialog()) delete lobby_->dialog();
    lobby_.reset();
    xStreamData::instance()->setClassroomFolder(QString());
  }

  std::vector<long> classrooms() const { return lobby::programInstances(xStreamData::instance()->classroomProgram()); }
  void openLesson() { emit lobby_->dialog()->openClassRoomSignal(); }
  bool roomFailedReported() const {
    for (const auto& event : page_->eventsNamed("jsGlobalError")) {
      if (event.payload.value("errorInterface") == "enterRoomFaild" && event.payload.value("errorCode") == 1000001) return true;
    }
    return false;
  }
  void report(const QString& text) { emit lobby_->dialog()->ipcMessage(text); }

  static int count_;
  QString folder_;
  QString program_;
  QString record_;
  std::unique_ptr<CLessonLobby> lobby_;
  QPointer<RecordingPage> page_;
};

int LessonLobbyTest::count_ = 0;

TEST_F(LessonLobbyTest, TheClassroomStartsBesideTheLauncherWithTheDocumentInItsEnvironmentAndIsWatched) {
  lumtest::HeldAcrossExec held(lumtest::tempHome() + "/held-by-the-launcher.txt");
  ASSERT_TRUE(held.held());
  xStreamData::instance()->setCloseEnabled(true);
  openLesson();
  EXPECT_FALSE(xStreamData::instance()->closeEnabled());
  ASSERT_TRUE(processEventsUntil([&] { return standinStarts(record_).size() == 1 && classrooms().size() == 1; }));
  const QJsonObject start = standinStarts(record_)[0];
  EXPECT_EQ(start.value("args").toArray(), QJsonArray({""}));
  const QJsonObject document = platform::readOutsideJson(start.value("document").toString().toUtf8()).object();
  EXPECT_EQ(document.value("apphost").toString(), QString::fromStdString(service().server.baseUrl()));
  EXPECT_EQ(document.value("version").toString(), "27_2.0.6_34");
  EXPECT_EQ(static_cast<long>(start.value("pid").toDouble()), classrooms()[0]);
  // The stand-in opens nothing it keeps: what it holds is what it was started with.
  EXPECT_EQ(lumtest::descriptorsOf(classrooms()[0]), lumtest::detachedStreams());
  QTimer* ping = lobby_->pingTimer();
  ASSERT_NE(ping, nullptr);
  EXPECT_TRUE(ping->isActive());
  EXPECT_EQ(ping->interval(), 5000);
  EXPECT_NE(lobby_->dialog()->animation(), nullptr);

  // The classroom is up: the list goes, the watch goes on.
  report(R"({"Type":"InitSucceed","msg":"ok"})");
  EXPECT_TRUE(xStreamData::instance()->closeEnabled());
  EXPECT_FALSE(lobby_->dialog()->isVisible());
  EXPECT_EQ(lobby_->dialog()->animation(), nullptr);
  EXPECT_TRUE(ping->isActive());

  // Killed without a word: the next look finds no classroom and the list comes back with the failure.
  lumtest::MessageCapture log;
  ::kill(static_cast<pid_t>(classrooms()[0]), SIGKILL);
  ASSERT_TRUE(processEventsUntil([&] { return lobby_->dialog()->isVisible(); }, 30000));
  EXPECT_TRUE(roomFailedReported());
  EXPECT_FALSE(ping->isActive());
  EXPECT_TRUE(page_->eventNames().contains("jsReload"));
  EXPECT_TRUE(log.saw("LessonHall exit !"));

  // A second lesson reuses the timer.
  openLesson();
  ASSERT_TRUE(processEventsUntil([&] { return classrooms().size() == 1; }));
  EXPECT_EQ(lobby_->pingTimer(), ping);
  EXPECT_TRUE(ping->isActive());
  EXPECT_EQ(lobby_->findChildren<QTimer*>("pingTimer").size(), 1);
}

// A lesson opened from the page while a classroom runs: the list has been hidden since that classroom
// came up, and the new classroom's report closes the loading animation over the hidden list. In the event
// loop, as the launcher runs it: closing the animation is no last window closed, the loop runs on until
// asked to end, and the list comes back at class over.
TEST_F(LessonLobbyTest, ALessonOpenedWhileAClassroomRunsLeavesTheLauncherRunningAndTheListComesBackAfterClass) {
  openLesson();
  // Past its own start (its record written): the next lesson ends it, and one ended before it wrote its
  // record (a loaded machine) would leave one start short.
  ASSERT_TRUE(processEventsUntil([&] { return classrooms().size() == 1 && standinStarts(record_).size() == 1; }));
  report(R"({"Type":"InitSucceed","msg":"ok"})");
  ASSERT_FALSE(lobby_->dialog()->isVisible());
  const long first = classrooms()[0];

  openLesson();
  ASSERT_TRUE(processEventsUntil([&] {
    return standinStarts(record_).size() == 2 && classrooms().size() == 1 && classrooms()[0] != first;
  })) << standinStarts(record_).size() << " starts, running: " << classrooms().size();
  ASSERT_NE(lobby_->dialog()->animation(), nullptr);
  QPointer<QWidget> shade = lobby_->dialog()->animation()->shadeWindow();
  ASSERT_FALSE(shade.isNull());

  QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
  bool endedByTheCase = false;
  QTimer::singleShot(0, lobby_.get(), [&] { report(R"({"Type":"InitSucceed","msg":"ok"})"); });
  // The loop ends here once the closed shade is gone (deleted from the loop it was closed in).
  QTimer gone;
  QObject::connect(&gone, &QTimer::timeout, [&] {
    if (!shade.isNull()) return;
    endedByTheCase = true;
    QCoreApplication::quit();
  });
  gone.start(20);
  EXPECT_EQ(QCoreApplication::exec(), 0);
  gone.stop();
  EXPECT_EQ(lastClosed.count(), 0);
  EXPECT_TRUE(endedByTheCase) << "closing the animation over the hidden list ended the launcher";
  EXPECT_EQ(lobby_->dialog()->animation(), nullptr);
  EXPECT_FALSE(lobby_->dialog()->isVisible());

  report(R"({"Type":"RoomExit"})");
  EXPECT_TRUE(lobby_->dialog()->isVisible()) << "no list after class over";
}

TEST_F(LessonLobbyTest, AClassroomStillRunningIsEndedBeforeTheNextStart) {
  // One left over from before this launcher, started the same way.
  const long old = platform::startDetached(program_.toStdString(), {""});
  ASSERT_GT(old, 0);
  // Running and past its own start (its record written), so that ending it loses no record.
  ASSERT_TRUE(processEventsUntil([&] { return classrooms().size() == 1 && standinStarts(record_).size() == 1; }));
  openLesson();
  ASSERT_TRUE(processEventsUntil([&] { return standinStarts(record_).size() == 2 && classrooms().size() == 1; }))
      << standinStarts(record_).size() << " starts, running: " << classrooms().size();
  EXPECT_NE(classrooms()[0], old);
  // A program of the same name in another folder is not the launcher's classroom.
  EXPECT_TRUE(lobby::programInstances(folder_ + "/elsewhere/LessonHall").empty());
}

TEST_F(LessonLobbyTest, TheReportsOfTheClassroom) {
  openLesson();
  ASSERT_TRUE(processEventsUntil([&] { return classrooms().size() == 1; }));
  QTimer* ping = lobby_->pingTimer();
  ASSERT_NE(ping, nullptr);

  lumtest::MessageCapture log;
  report(R"({"Type":"InitError"})");
  EXPECT_TRUE(log.saw("!!!errorCode:  0"));
  EXPECT_FALSE(ping->isActive());
  EXPECT_TRUE(lobby_->dialog()->isVisible());
  EXPECT_TRUE(roomFailedReported());

  ping->start();
  log.clear();
  report(R"({"Type":"InitError","errorCode":12})");
  EXPECT_TRUE(log.saw("!!!errorCode:  12"));

  ping->start();
  lobby_->dialog()->hide();
  report(R"({"Type":"RoomExit"})");
  EXPECT_FALSE(ping->isActive());
  EXPECT_TRUE(lobby_->dialog()->isVisible());

  ping->start();
  report(R"({"Type":"backLogin"})");
  EXPECT_FALSE(ping->isActive());
  ASSERT_FALSE(page_->loads.isEmpty());
  EXPECT_TRUE(page_->loads.last().endsWith("/tidal-bayhall/view/login?role=2")) << qPrintable(page_->loads.last());

  // Malformed or unknown: the flags are reset and nothing else happens.
  for (const char* text : {"not json", "[1,2]", R"({"Type":"Unknown"})", R"({"Type":"roomexit"})", ""}) {
    ping->start();
    xStreamData::instance()->setOpening();
    xStreamData::instance()->setCloseEnabled(false);
    log.clear();
    report(text);
    EXPECT_FALSE(xStreamData::instance()->isOpening()) << text;
    EXPECT_TRUE(xStreamData::instance()->closeEnabled()) << text;
    EXPECT_TRUE(ping->isActive()) << text;
    EXPECT_TRUE(log.saw("this message is:")) << text;
  }
  EXPECT_EQ(classrooms().size(), 1u);
}

// The loading animation over the list goes with the classroom's first report whatever it says, also when
// that is its exit (closed while it still joins, its relay never answering); its usage record "RQ_E19_0_1"
// comes with the classroom's start or failure only, so a class that ran and ended writes one, as before.
TEST_F(LessonLobbyTest, TheLoadingAnimationEndsWithTheClassroomsFirstReportAndOnlyItsStartWritesTheRecord) {
  struct Case {
    const char* name;
    std::vector<const char*> reports;
    size_t records;  // "RQ_E19_0_1" written on the way
  };
  const std::vector<Case> cases = {
      {"closed while joining", {R"({"Type":"RoomExit"})"}, 0},
      {"class over", {R"({"Type":"InitSucceed","msg":"ok"})", R"({"Type":"RoomExit"})"}, 1},
      {"failed start", {R"({"Type":"InitError","errorCode":3})"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openLesson();
    ASSERT_NE(lobby_->dialog()->animation(), nullptr);
    // The animation plays inside its shade, which goes with it.
    QPointer<QWidget> shade = lobby_->dialog()->animation()->shadeWindow();
    ASSERT_FALSE(shade.isNull());
    const size_t before = lumtest::usageRecords("RQ_E19_0_1").size();

    for (const char* text : c.reports) report(text);
    EXPECT_EQ(lobby_->dialog()->animation(), nullptr);
    EXPECT_TRUE(lumtest::runEventLoopUntil([&] { return shade.isNull(); })) << "the loading animation stays over the list";
    EXPECT_TRUE(lobby_->dialog()->isVisible());
    EXPECT_EQ(lumtest::usageRecords("RQ_E19_0_1").size(), before + c.records);
    lobby::endProgramInstances(xStreamData::instance()->classroomProgram());
  }
}

TEST_F(LessonLobbyTest, ARestartRequestAsksForTheLiveInformationLaterAndStartsANewClassroom) {
  xStreamData::instance()->setIds(7001, 3301);
  service().courseware->addArchive(3301, {"lesson", 3, {{"index.html", 3000, false}}, true});
  service().api->setReply("/tidal-bayhall/room/roominit", {0, "", service().courseware->roomInitData(3301)});
  openLesson();
  // Past its own start, as above: the restart ends it.
  ASSERT_TRUE(processEventsUntil([&] { return classrooms().size() == 1 && standinStarts(record_).size() == 1; }));
  const long first = classrooms()[0];
  service().server.clearRequests();

  report(R"({"Type":"reloadClassroom"})");
  EXPECT_FALSE(lobby_->pingTimer()->isActive());
  auto* later = lobby_->dialog()->findChild<QTimer*>("roomInitTimer");
  ASSERT_NE(later, nullptr);
  EXPECT_TRUE(later->isActive());
  EXPECT_EQ(later->interval(), 5000);
  // The report itself ends nothing.
  EXPECT_EQ(classrooms(), std::vector<long>{first});
  EXPECT_TRUE(service().server.requests("/tidal-bayhall/room/roominit").empty());

  later->start(0);
  ASSERT_TRUE(processEventsUntil([&] { return standinStarts(record_).size() == 2 && classrooms().size() == 1; }));
  EXPECT_EQ(service().server.requests("/tidal-bayhall/room/roominit").size(), 1u);
  EXPECT_NE(classrooms()[0], first);
  EXPECT_TRUE(lobby_->pingTimer()->isActive());
}

TEST_F(LessonLobbyTest, AStartThatFailsTellsTheWindowAndStartsNoWatch) {
  QFile::remove(program_);
  lumtest::MessageCapture log;
  openLesson();
  EXPECT_EQ(lobby_->pingTimer(), nullptr);
  EXPECT_TRUE(roomFailedReported());
  EXPECT_TRUE(xStreamData::instance()->closeEnabled());
  EXPECT_TRUE(log.saw("DataBaseMgr::processError===> UnknownError"));
}

TEST_F(LessonLobbyTest, TheProcessErrorNames) {
  const std::vector<std::pair<int, QString>> cases = {{0, "FailedToStart"}, {1, "Crashed"}, {2, "Timedout"},
                                                      {3, "ReadError"},     {4, "WriteError"}, {5, "UnknownError"},
                                                      {9, "UnknownError"},  {-1, "UnknownError"}};
  for (const auto& [error, name] : cases) {
    lumtest::MessageCapture log;
    xStreamData::processError(error);
    EXPECT_TRUE(log.saw("DataBaseMgr::processError===> " + name)) << error;
  }
}

TEST_F(LessonLobbyTest, LeavingDeletesTheWindowAndEndsTheLoop) {
  QPointer<DTShellClassListDlg> window = lobby_->dialog();
  xStreamData::instance()->setOpening();
  QTimer::singleShot(0, lobby_->dialog(), [&] { emit window->exitClassListProcessSignal(); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_EQ(lobby_->dialog(), nullptr);
  EXPECT_FALSE(xStreamData::instance()->isOpening());
  ASSERT_TRUE(processEventsUntil([&] { return window.isNull(); }));
  // A report after that: only the flags.
  xStreamData::instance()->setCloseEnabled(false);
  lobby_->onIpcMessage(R"({"Type":"RoomExit"})");
  EXPECT_TRUE(xStreamData::instance()->closeEnabled());
}

}  // namespace
