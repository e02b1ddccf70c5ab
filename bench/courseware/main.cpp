// The demo lesson (live id 2002, about 100 MB in three archives, served by the devservice program)
// downloaded and unpacked through DTCourseWareDownMgr, against curl + unzip of the same archives one
// after another in the same run; then the cache check of the complete lesson (new manager, items,
// isComplete) beside a plain QDirIterator walk of the same folders. Medians are printed with the ratios.
//
//   bench_courseware [runs of the whole lesson, default 3]
//
// The lesson's items come from the program's roominit answer through the network core, as the launcher
// gets them. The cache lies in a temporary data folder.
#include "cnotificationcenter.h"
#include "comfunction.h"
#include "coursewareitem.h"
#include "dtcoursewaredownmgr.h"
#include "lumlivenetmgr.h"
#include "lumrequestids.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kLiveId = 2002;

class LiveInfoWatch : public QObject {
  Q_OBJECT

 public:
  QString data;
  int ret = -1;
  bool arrived = false;
  // Stores the result code and the answer text, then sets arrived, which main polls through
  // waitUntil. ret stays -1 if no answer comes, so a timeout prints -1.
  Q_INVOKABLE void notified(int, int code, QString value) {
    ret = code;
    data = value;
    arrived = true;
  }
};

// Checks the condition, then spins the event loop for up to 5 ms, so queued signals and
// notifications get delivered on this thread. Returns false once more than limitMs (10 minutes by
// default) has passed.
bool waitUntil(const std::function<bool()>& condition, int limitMs = 600000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Takes the values by copy, so the sort leaves the caller's vector in its order. For example,
// {3,1,2} gives 2, and {4,1,3,2} sorts to 1,2,3,4 and gives (2+3)/2 = 2.5.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// The child's standard error passes through and its standard output is discarded. Returns -1 if it
// cannot start, takes more than 10 minutes or crashes, and otherwise returns its exit code.
int run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.setStandardOutputFile(QProcess::nullDevice());
  process.start(program, arguments);
  if (!process.waitForFinished(600000)) return -1;
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void clearCache() {
  // Removing every cache root makes the next manager find nothing cached and fetch every archive
  // again.
  for (const QString& root : DTCourseWareDownMgr::cacheRoots()) QDir(root).removeRecursively();
}

// Seconds spent downloading, of a whole run.
double downloadSeconds = 0;

// curl then unzip of each archive, in the manager's order, into a folder of their own.
double plainRun(const QList<CourseWareItem>& items, const QString& folder) {
  // Starts from an empty folder so each run unpacks into fresh directories.
  QDir(folder).removeRecursively();
  QElapsedTimer timer;
  timer.start();
  // Reset here because the manager's run writes the same global.
  downloadSeconds = 0;
  for (const CourseWareItem& item : items) {
    const QString itemFolder = folder + "/" + item.md5 + "/";
    QDir().mkpath(itemFolder);
    const QString archive = itemFolder + item.name;
    QElapsedTimer download;
    download.start();
    // -f makes curl exit nonzero on an HTTP error status, so a failed download is caught below.
    const int curl = run("curl", {"-s", "-f", "-o", archive, item.url});
    // Only curl's time counts as download; the rest of the total is reported as unpack.
    downloadSeconds += download.nsecsElapsed() / 1e9;
    // unzip runs only if curl succeeded. -o overwrites without prompting. Any failure ends the
    // whole benchmark with exit code 1.
    if (curl != 0 || run("unzip", {"-q", "-o", archive, "-d", itemFolder + courseware::contentName(item.name)}) != 0) {
      std::fprintf(stderr, "curl or unzip failed for %s\n", qPrintable(item.url));
      std::exit(1);
    }
  }
  return timer.nsecsElapsed() / 1e9;
}

double managerRun(const QMap<QString, CourseWareItem>& items) {
  clearCache();
  QElapsedTimer timer;
  timer.start();
  // The manager is built inside the timed span, so its setup counts.
  DTCourseWareDownMgr manager;
  bool finished = false;
  bool failed = false;
  QObject::connect(&manager, &DTCourseWareDownMgr::sigFinish, [&](COURSEWAVETYPE type) {
    // The end of phase 1 marks the download time; only the end of phase 2 counts as finished.
    if (type == 1) downloadSeconds = timer.nsecsElapsed() / 1e9;
    finished = type == 2;
  });
  QObject::connect(&manager, &DTCourseWareDownMgr::sigError, [&](COURSEWAVETYPE type, int code, const QString& text) {
    std::fprintf(stderr, "phase %d error %d %s\n", static_cast<int>(type), code, qPrintable(text));
    failed = true;
  });
  manager.setCourseWareMap(items);
  // The wait is skipped only if the manager already reports the lesson complete.
  if (!manager.isComplete()) waitUntil([&] { return finished || failed; });
  // Both an error and a timeout end the benchmark with exit code 1.
  if (failed || !finished) std::exit(1);
  return timer.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char* argv[]) {
  // A non-numeric argument gives 0 from atoi, which is raised to 1.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  QTemporaryDir home;
  // Points home and the XDG folders into the temporary directory before the application object
  // exists, so the cache and settings land there.
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
    qputenv(name, (home.path() + "/" + name).toUtf8());
    QDir().mkpath(home.path() + "/" + name);
  }
  QCoreApplication app(argc, argv);

  QProcess service;
  service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  service.start(QCoreApplication::applicationDirPath() + "/devservice", QStringList());
  if (!service.waitForReadyRead(60000)) {
    std::fprintf(stderr, "devservice did not start\n");
    return 1;
  }
  const QString first = QString::fromUtf8(service.readLine()).trimmed();
  // Takes everything after the first space of devservice's first line as the service's base URL.
  const QString base = first.section(' ', 1);
  std::printf("service %s\n", qPrintable(base));

  LiveInfoWatch watch;
  // The observer is registered before roomInit so the answer cannot arrive unobserved.
  CNotificationCenter::instance()->addObserver(LUM_HTTP_ID_GET_LIVEINFO, &watch);
  LUMLiveNetMgr::instance()->setAppHost(base);
  LUMLiveNetMgr::instance()->roomInit(kLiveId, 2);
  // Requires an answer within 60 s and a code of 0.
  if (!waitUntil([&] { return watch.arrived; }, 60000) || watch.ret != 0) {
    std::fprintf(stderr, "roominit failed (%d): %s\n", watch.ret, qPrintable(watch.data));
    return 1;
  }
  QMap<QString, CourseWareItem> items;
  const QJsonObject data = QJsonDocument::fromJson(watch.data.toUtf8()).object();
  qint64 bytes = 0;
  // The items are read from downAddress.courseWare in the roominit answer.
  for (const QJsonValue entry : data.value("downAddress").toObject().value("courseWare").toArray()) {
    CourseWareItem item;
    QString why;
    if (!courseware::itemFromEntry(entry.toObject(), ComFunction::coursewareDir(), &item, &why)) {
      std::fprintf(stderr, "unusable entry: %s\n", qPrintable(why));
      return 1;
    }
    // Items are keyed by URL, so entries with the same URL collapse into one.
    items.insert(item.url, item);
  }
  const QString plainFolder = home.path() + "/plain";

  std::vector<double> plain, ours;
  for (int i = 0; i < runs; ++i) {
    // Alternating which goes first keeps a warm cache from favouring one side.
    double plainDownload = 0;
    double ourDownload = 0;
    if (i % 2 == 0) {
      plain.push_back(plainRun(items.values(), plainFolder));
      // downloadSeconds is read right after each run, before the other side overwrites it.
      plainDownload = downloadSeconds;
      ours.push_back(managerRun(items));
      ourDownload = downloadSeconds;
    } else {
      ours.push_back(managerRun(items));
      ourDownload = downloadSeconds;
      plain.push_back(plainRun(items.values(), plainFolder));
      plainDownload = downloadSeconds;
    }
    std::printf("run %d: curl+unzip %.3f s (download %.3f, unpack %.3f), DTCourseWareDownMgr %.3f s (download %.3f, "
                "unpack %.3f)\n",
                i + 1, plain.back(), plainDownload, plain.back() - plainDownload, ours.back(), ourDownload,
                ours.back() - ourDownload);
    std::fflush(stdout);
  }
  // Sizes come from the archives the last manager run left in the cache, since managerRun clears
  // the cache only at its start.
  for (const CourseWareItem& item : items) bytes += QFileInfo(item.archivePath).size();
  QDir(plainFolder).removeRecursively();
  std::printf("lesson: %d archives, %.1f MB\n", static_cast<int>(items.size()), bytes / 1048576.0);
  // Ratio of medians, not the median of per-run ratios.
  const double ratio = median(ours) / median(plain);
  std::printf("download+unpack median: curl+unzip %.3f s, DTCourseWareDownMgr %.3f s, ratio %.3f (target <= 1.1)\n",
              median(plain), median(ours), ratio);

  // The cache check of the complete lesson, against a plain walk of the same folders.
  std::vector<double> checks, walks;
  // Each round builds a new manager, so the check is timed from cold object state on a warm disk,
  // in milliseconds.
  for (int i = 0; i < 20; ++i) {
    QElapsedTimer timer;
    timer.start();
    DTCourseWareDownMgr manager;
    manager.setCourseWareMap(items);
    const bool complete = manager.isComplete();
    checks.push_back(timer.nsecsElapsed() / 1e6);
    if (!complete) {
      std::fprintf(stderr, "the unpacked lesson is not complete\n");
      return 1;
    }
    timer.restart();
    int files = 0;
    for (const CourseWareItem& item : items) {
      // Counts every file under each item's folder, recursively, as the baseline walk.
      for (QDirIterator it(item.folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next()) ++files;
    }
    walks.push_back(timer.nsecsElapsed() / 1e6);
    // An empty walk means nothing was unpacked, so the comparison would be meaningless.
    if (files == 0) return 1;
  }
  std::printf("isComplete of the complete lesson, median of 20: %.3f ms (target < 100 ms); QDirIterator walk %.3f ms, "
              "ratio %.2f\n",
              median(checks), median(walks), median(checks) / median(walks));

  service.terminate();
  service.waitForFinished(10000);
  clearCache();
  // Exit code 0 means both targets were met and 2 means at least one was missed; earlier failures
  // already returned 1.
  return ratio <= 1.1 && median(checks) < 100.0 ? 0 : 2;
}

#include "main.moc"
