// The lesson road's wait: from the lesson opened on the launcher's page to the classroom's courseware page
// shown, cold (the courseware downloaded and unpacked first) and warm (from the cache), beside a bare
// QtWebEngine view (bench_bareload) loading the same page from its start. Real programs throughout: the
// devservice program, LessonLobby on a virtual display of this benchmark (Xvfb), the LessonHall it starts.
//
//   bench_lessonroad [runs, default 3]
//
// Each run opens the demo lesson (live id 2002, about 100 MB of courseware) once with an empty cache and
// once with the cache the first left, ends each lesson with the teacher's class over and waits for the
// list to come back; the bare view loads the unpacked page once per run. The page, unpacked from the
// lesson's courseware, posts "shown" (page 1) to the service's "/devservice/pageevents" as it shows; the
// benchmark polls that listing, and the bare view's output, every 10 ms. The launcher's page is driven
// through the same listing and "/devservice/pagescript", as the lesson road's test does.
// Prints where the time goes, cold and warm: the launcher's start marks (from its standard error) and the
// classroom's (from its daily log), medians in the order the stages happen, ms after the lesson was opened; and the proportional set
// size of the classroom with all its descendants when its page is shown, beside the bare view's.
// Run it from a Release build, as root (it sets QTWEBENGINE_DISABLE_SANDBOX=1 for its children).
#include "benchkit.h"

#include "dtcoursewaredownmgr.h"

#include <platform/outsidejson.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

namespace {

constexpr int kLive = 2002;
constexpr int kWaitMs = 600000;

class Road {
 public:
  explicit Road(const benchkit::ServiceProgram& service) : service_(service) {}

  // Page records (of the launcher's pages and the courseware page) that satisfy the condition.
  int count(const std::function<bool(const QJsonObject&)>& condition) const {
    int n = 0;
    const QByteArray listing = QByteArray::fromStdString(service_.get("/devservice/pageevents"));
    for (const QJsonValue& record : platform::readOutsideJson(listing).array()) n += condition(record.toObject()) ? 1 : 0;
    return n;
  }
  int events(const QString& name) const {
    return count([&](const QJsonObject& r) { return r.value("kind") == "event" && r.value("name") == name; });
  }
  int studentPagesReady() const {
    return count([](const QJsonObject& r) { return r.value("page") == "student" && r.value("kind") == "ready"; });
  }
  int coursewareShown() const {
    return count([](const QJsonObject& r) {
      return r.value("page") == "courseware" && r.value("kind") == "shown" && r.value("number").toInt() == 1;
    });
  }
  bool act(const std::string& action) const { return !service_.post("/devservice/pagescript", action).empty(); }

 private:
  const benchkit::ServiceProgram& service_;
};

// The unpacked courseware page: the lesson's "index.html" that is the demo page.
QString unpackedPage() {
  for (const QString& root : DTCourseWareDownMgr::cacheRoots()) {
    QDirIterator files(root, {"index.html"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      QFile file(files.next());
      if (file.open(QIODevice::ReadOnly) && file.read(4096).contains("<title>Demo Lesson</title>"))
        return QUrl::fromLocalFile(file.fileName()).toString();
    }
  }
  return QString();
}

void clearCache() {
  for (const QString& root : DTCourseWareDownMgr::cacheRoots()) QDir(root).removeRecursively();
}

}  // namespace

int main(int argc, char* argv[]) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  benchkit::TempHome home;
  QCoreApplication app(argc, argv);
  // The courseware cache is the launcher's: its data folder is found under the launcher's program name.
  QCoreApplication::setApplicationName("LessonLobby");

  benchkit::ServiceProgram service;
  benchkit::VirtualDisplay display;
  if (!service.start() || !display.start()) {
    std::fprintf(stderr, "the devservice program or Xvfb did not start\n");
    return 1;
  }
  // The launcher finds the service's API host in the registry value "apphost".
  QDir().mkpath(home.configHome() + "/Lumora");
  QFile settings(home.configHome() + "/Lumora/dtclass.ini");
  if (!settings.open(QIODevice::WriteOnly)) return 1;
  settings.write("[General]\napphost=" + service.baseUrl().toUtf8() + "\n");
  settings.close();

  QProcessEnvironment environment = benchkit::engineEnvironment();
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.insert("DISPLAY", display.name());
  QProcessEnvironment markingEnvironment = environment;
  markingEnvironment.insert("LUM_START_MARKS", "stderr");
  QProcessEnvironment launcherEnvironment = markingEnvironment;
  launcherEnvironment.insert("LUM_RTC_RELAY", service.relayUrl());
  launcherEnvironment.insert("LUM_RTC_DEVICES", "simulated");
  const QString bin = benchkit::binaryDir();

  Road road(service);
  benchkit::Child launcher;
  if (!launcher.start(bin + "/LessonLobby", {}, launcherEnvironment) ||
      !benchkit::waitFor([&] { return road.studentPagesReady() > 0 || !launcher.running(); }, kWaitMs) ||
      !launcher.running()) {
    std::fprintf(stderr, "the launcher's page did not come up:\n%s\n", launcher.output().constData());
    return 1;
  }
  road.act(R"({"action":"listen","name":"jsReload"})");
  road.act(R"({"action":"login","cookie":"bench-cookie-0123456789"})");
  if (!benchkit::waitFor([&] { return road.events("jsSetCookieFinish") > 0; }, kWaitMs)) {
    std::fprintf(stderr, "no login\n");
    return 1;
  }

  benchkit::StageTable coldStages, warmStages, bareStages;
  std::vector<double> classroomSizes, bareSizes;
  // Both programs' marks from the opening to the page shown, ms after the opening.
  const auto roadMarks = [&](int64_t openedNs, int64_t shownNs) {
    std::map<std::string, double> marks;
    // The launcher's from its standard error: its daily log goes to the log upload at each class over.
    for (const auto& [stage, ms] : benchkit::startMarks(launcher.output(), openedNs, shownNs)) {
      marks["lobby:" + stage] = ms;
    }
    const QByteArray classroomLog = benchkit::dailyLogs(home.dataHome(), "_liveRoom.log");
    for (const auto& [stage, ms] : benchkit::startMarks(classroomLog, openedNs, shownNs)) marks["hall:" + stage] = ms;
    return marks;
  };

  // Opens the lesson and times it to the courseware page shown; then class over and the list back.
  const auto lesson = [&](double* unpackedMs, benchkit::StageTable* stages) -> double {
    const int shownBefore = road.coursewareShown();
    const int unpackedBefore = road.events("jsZipFinished");
    QElapsedTimer timer;
    timer.start();
    const int64_t openedNs = benchkit::monotonicNs();
    road.act("{\"action\":\"open\",\"liveId\":" + std::to_string(kLive) + ",\"uid\":7001}");
    double shownMs = -1;
    *unpackedMs = -1;
    benchkit::waitFor([&] {
      if (*unpackedMs < 0 && road.events("jsZipFinished") > unpackedBefore) *unpackedMs = timer.nsecsElapsed() / 1e6;
      if (road.coursewareShown() > shownBefore) shownMs = timer.nsecsElapsed() / 1e6;
      return shownMs >= 0 || !launcher.running();
    }, kWaitMs);
    if (shownMs < 0) return -1;
    const int64_t shownNs = benchkit::monotonicNs();
    const std::vector<long> classrooms = benchkit::ownInstances(bin + "/LessonHall");
    if (!classrooms.empty()) classroomSizes.push_back(benchkit::treePssMb(classrooms.front()));
    std::map<std::string, double> marks = roadMarks(openedNs, shownNs);
    marks["shown-recorded"] = shownMs;
    if (*unpackedMs >= 0) marks["jsZipFinished-recorded"] = *unpackedMs;
    stages->add(marks);

    const int readyBefore = road.studentPagesReady();
    const std::string over = "{\"to_liveid\":" + std::to_string(kLive) + ",\"msg_id\":2,\"sig_no\":300004,"
                             "\"data\":{\"liveId\":" + std::to_string(kLive) + ",\"timeInterval\":0}}";
    // The push reaches the classroom once its long connection is up.
    benchkit::waitFor([&] { return service.post("/devservice/push", over).find("\"connections\":0") == std::string::npos; },
                      60000, 200);
    if (!benchkit::waitFor([&] { return benchkit::ownInstances(bin + "/LessonHall").empty(); }, 120000, 100)) {
      std::fprintf(stderr, "the classroom did not end at class over; ended here\n");
      benchkit::endOwnInstances(bin + "/LessonHall");
    }
    benchkit::waitFor([&] { return road.studentPagesReady() > readyBefore; }, 60000, 100);
    benchkit::waitFor([&] { return benchkit::ownInstances(bin + "/LogShipService").empty(); }, 60000, 100);
    return shownMs;
  };

  std::vector<double> cold, warm, bare;
  for (int i = 0; i < runs; ++i) {
    clearCache();
    double unpackedMs = 0, unusedMs = 0;
    const double coldMs = lesson(&unpackedMs, &coldStages);
    const double warmMs = coldMs < 0 ? -1 : lesson(&unusedMs, &warmStages);
    const QString page = unpackedPage();
    benchkit::BareLoad bareLoad;
    if (!page.isEmpty()) bareLoad = benchkit::bareLoad(page, markingEnvironment, kWaitMs);
    const double bareMs = bareLoad.ms;
    if (bareMs >= 0) {
      bareStages.add(bareLoad.marks);
      bareSizes.push_back(bareLoad.pssMb);
    }
    if (coldMs < 0 || warmMs < 0 || bareMs < 0) {
      std::fprintf(stderr, "run %d failed: cold %.0f ms, warm %.0f ms, bare %.0f ms (page %s)\nlauncher:\n%s\n", i + 1,
                   coldMs, warmMs, bareMs, qPrintable(page), launcher.output().right(4000).constData());
      std::fprintf(stderr, "page records: %s\nthe programs' logs stay in %s\n",
                   QByteArray::fromStdString(service.get("/devservice/pageevents")).right(3000).constData(),
                   qPrintable(home.dataHome() + "/DTClass/logs"));
      home.keep();
      return 1;
    }
    if (i == 0) std::printf("page %s\n", qPrintable(page));
    std::printf("run %d: opened to page shown cold %.0f ms (courseware unpacked at %.0f ms), warm %.0f ms; "
                "bare view to loadFinished %.0f ms\n",
                i + 1, coldMs, unpackedMs, warmMs, bareMs);
    std::fflush(stdout);
    cold.push_back(coldMs);
    warm.push_back(warmMs);
    bare.push_back(bareMs);
  }
  launcher.stop();
  benchkit::endOwnInstances(bin + "/LessonHall");
  const double coldMedian = benchkit::median(cold), warmMedian = benchkit::median(warm), bareMedian = benchkit::median(bare);
  std::printf("median of %d runs: lesson opened to courseware page shown cold %.0f ms, warm %.0f ms; bare QtWebEngine "
              "view of the same page %.0f ms; ratios cold %.2f, warm %.2f\n",
              runs, coldMedian, warmMedian, bareMedian, coldMedian / bareMedian, warmMedian / bareMedian);
  coldStages.print("cold road's stages, ms after the lesson was opened");
  warmStages.print("warm road's stages, ms after the lesson was opened");
  bareStages.print("bare view's stages, ms after its process start");
  std::printf("proportional set size with all descendants at the page's load end (median): LessonHall %.0f MB "
              "(at the page shown), bare view %.0f MB\n",
              benchkit::median(classroomSizes), benchkit::median(bareSizes));
  return 0;
}
