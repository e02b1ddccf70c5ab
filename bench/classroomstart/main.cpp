// The classroom program's start: from starting LessonHall, the way the launcher starts it (one empty
// argument, the launch document in "LESSONHALL_LAUNCH_JSON"), against the devservice program, to its
// courseware page's LoadFinish; beside a bare QtWebEngine view (bench_bareload) loading the same page
// from its start. Both are children of this program, started the same number of times in one run, in
// turns; the first start of each only warms the machine up. Prints both medians and the ratio, where the
// time goes (both programs' start marks, medians in the order the stages happen, ms after the process
// start) and the proportional set size of each with all its descendants at the page's load end.
//
//   bench_classroomstart [starts, default 5]
//
// The page is the service's courseware page: at LoadFinish the classroom sends it "moveDiv", which its
// driver posts to the service ("/coursewarepage/record"); the benchmark polls that listing every 10 ms,
// as it polls the bare view's output. Run it from a Release build, as root with the engine's sandbox off
// (the benchmark sets QTWEBENGINE_DISABLE_SANDBOX=1 for its children), off screen unless QT_QPA_PLATFORM
// names a display platform.
#include "benchkit.h"

#include "devservice/coursewarepages.h"

#include <platform/outsidejson.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// The classroom's page loads carry the program's version in their query; the bare view asks for the
// same address.
const char kVersionQuery[] = "?vn=27_2.0.6_34&vc=34";
constexpr int kStartLimitMs = 180000;

QString launchDocument(const QString& service) {
  return QString(R"({"apphost":"%1","lumuss":"bench-cookie-0123456789","version":"2.0.6","liveInfo":{"liveId":2002},)"
                 R"("curUserInfo":{"userUid":7001},"sdk":{"sdkType":1,"token":"bench-rtc-token",)"
                 R"("appId":"0123456789abcdef0123456789abcdef"},"courseWare":{"path":"%1%2","url":"%1%2"}})")
      .arg(service, devservice::kCoursewarePagePath);
}

// How many times the courseware page has reported the classroom's LoadFinish so far.
int loadFinishes(const benchkit::ServiceProgram& service) {
  int count = 0;
  const QByteArray listing = QByteArray::fromStdString(service.get("/coursewarepage/record"));
  for (const QJsonValue& record : platform::readOutsideJson(listing).array()) {
    const QJsonObject object = platform::readOutsideJson(record.toString().toUtf8()).object();
    if (object.value("kind").toString() == "event" && object.value("name").toString() == "moveDiv") ++count;
  }
  return count;
}

}  // namespace

int main(int argc, char* argv[]) {
  const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  benchkit::TempHome home;
  QCoreApplication app(argc, argv);

  benchkit::ServiceProgram service;
  if (!service.start()) {
    std::fprintf(stderr, "the devservice program did not start\n");
    return 1;
  }
  const QString page = service.baseUrl() + devservice::kCoursewarePagePath + kVersionQuery;
  const QString classroomProgram = benchkit::binaryDir() + "/LessonHall";
  QProcessEnvironment markingEnvironment = benchkit::engineEnvironment();
  markingEnvironment.insert("LUM_START_MARKS", "stderr");
  QProcessEnvironment classroomEnvironment = markingEnvironment;
  classroomEnvironment.insert("LESSONHALL_LAUNCH_JSON", launchDocument(service.baseUrl()));
  classroomEnvironment.insert("LUM_RTC_RELAY", service.relayUrl());
  classroomEnvironment.insert("LUM_RTC_DEVICES", "simulated");

  benchkit::StageTable classroomStages, bareStages;
  std::vector<double> classroomSizes, bareSizes;
  const auto classroomStart = [&](bool counted) -> double {
    const int before = loadFinishes(service);
    benchkit::Child classroom;
    if (!classroom.start(classroomProgram, {""}, classroomEnvironment)) return -1;
    double loadedMs = -1;
    benchkit::waitFor([&] {
      if (loadFinishes(service) > before) loadedMs = classroom.elapsedMs();
      return loadedMs >= 0 || !classroom.running();
    }, kStartLimitMs);
    const double sizeMb = loadedMs >= 0 ? benchkit::treePssMb(classroom.pid()) : 0;
    if (loadedMs < 0) std::fprintf(stderr, "no LoadFinish; the classroom wrote:\n%s\n", classroom.output().constData());
    const int64_t endNs = benchkit::monotonicNs();
    classroom.stop();
    if (counted && loadedMs >= 0) {
      std::map<std::string, double> marks =
          benchkit::startMarks(classroom.output(), classroom.startMonotonicNs(), endNs);
      marks["moveDiv-recorded"] = loadedMs;
      classroomStages.add(marks);
      classroomSizes.push_back(sizeMb);
    }
    benchkit::endOwnInstances(classroomProgram);
    return loadedMs;
  };
  const auto bareStart = [&](bool counted) {
    const benchkit::BareLoad load = benchkit::bareLoad(page, markingEnvironment, kStartLimitMs);
    if (counted && load.ms >= 0) {
      std::map<std::string, double> marks = load.marks;
      marks["loaded-ok-seen"] = load.ms;
      bareStages.add(marks);
      bareSizes.push_back(load.pssMb);
    }
    return load.ms;
  };

  std::printf("page %s\n", qPrintable(page));
  std::vector<double> classroomTimes, bareTimes;
  for (int i = 0; i <= starts; ++i) {
    // Turns: each goes first every other time, so neither always meets a cooler machine.
    double classroomMs = 0, bareMs = 0;
    if (i % 2 == 0) {
      classroomMs = classroomStart(i > 0);
      bareMs = bareStart(i > 0);
    } else {
      bareMs = bareStart(i > 0);
      classroomMs = classroomStart(i > 0);
    }
    if (classroomMs < 0 || bareMs < 0) {
      std::fprintf(stderr, "start %d failed (classroom %.0f ms, bare %.0f ms)\n", i, classroomMs, bareMs);
      return 1;
    }
    std::printf("%s %d: LessonHall to LoadFinish %.0f ms, bare view to loadFinished %.0f ms\n",
                i == 0 ? "warm-up" : "start", i, classroomMs, bareMs);
    std::fflush(stdout);
    if (i == 0) continue;
    classroomTimes.push_back(classroomMs);
    bareTimes.push_back(bareMs);
  }
  const double classroom = benchkit::median(classroomTimes), bare = benchkit::median(bareTimes);
  std::printf("median of %d starts: LessonHall to the courseware page's LoadFinish %.0f ms, bare QtWebEngine "
              "view to loadFinished %.0f ms, ratio %.2f\n",
              starts, classroom, bare, classroom / bare);
  classroomStages.print("LessonHall's stages, ms after its process start");
  bareStages.print("bare view's stages, ms after its process start");
  std::printf("proportional set size with all descendants at the page's load end (median): LessonHall %.0f MB, "
              "bare view %.0f MB\n",
              benchkit::median(classroomSizes), benchkit::median(bareSizes));
  return 0;
}
