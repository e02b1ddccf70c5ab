// The download queue through the real network core and httpagent against the local service: retries,
// final failures, overall progress, events of other tasks, and the core's events that cannot be made on
// purpose (errNo 207, an event whose build failed), injected through the notification centre.
#include "archivefixture.h"
#include "cnotificationcenter.h"
#include "devservice/courseware.h"
#include "devservice/server.h"
#include "eventloopwait.h"
#include "httpagent/lumhandlerfactory.h"
#include "lumrequestids.h"
#include "messagecapture.h"
#include "netkernel/netkernel.h"
#include "xdownloadmgr.h"
#include "xdownloadobj.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using coursewaretest::readFile;
using devservice::ArchiveFault;
using devservice::CoursewareArchive;
using lumtest::MessageCapture;
using lumtest::processEventsUntil;

namespace {

constexpr int kLive = 77;

// Keeps the task ids of the core's "started" events.
class StartWatch : public QObject {
  Q_OBJECT

 public:
  StartWatch() { CNotificationCenter::instance()->addObserver(LUM_HTTP_ID_DOWNLOAD, this); }
  ~StartWatch() override { CNotificationCenter::instance()->removeObserver(this); }
  std::vector<int> started;
  Q_INVOKABLE void notified(int, int, QString value) {
    const QJsonObject event = QJsonDocument::fromJson(value.toUtf8()).object();
    if (event.value("event").toString() == "started") started.push_back(event.value("taskId").toInt());
  }
};

struct Outcome {
  explicit Outcome(xDownloadMgr& manager) {
    QObject::connect(&manager, &xDownloadMgr::finishDownload, [this] { ++finished; });
    QObject::connect(&manager, &xDownloadMgr::downloadError, [this](int code) { errors.push_back(code); });
    QObject::connect(&manager, &xDownloadMgr::dataProgress, [this](qlonglong recv, qlonglong total) {
      progress.push_back(recv);
      EXPECT_EQ(total, 100);
    });
  }
  int finished = 0;
  std::vector<int> errors;
  std::vector<qlonglong> progress;
};

void inject(int taskId, const QJsonObject& event) {
  QJsonObject withId = event;
  withId.insert("taskId", taskId);
  CNotificationCenter::instance()->notify(LUM_HTTP_ID_DOWNLOAD, 0,
                                          QString::fromUtf8(QJsonDocument(withId).toJson(QJsonDocument::Indented)));
}

class DownloadQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    courseware_ = devservice::installCourseware(server_);
    server_.start();
    for (const char* name : {"a", "b", "c"}) {
      CoursewareArchive archive{name, 1, {{"index.html", 20000, false}, {"img/p.png", 300000, true}}, true};
      courseware_->addArchive(kLive, archive);
    }
  }
  // A case's managers stop their downloads as they go, but a stopped task ends on the core's worker a
  // while later: one that had begun makes its save folder, which would be made anew below the case's
  // folder after it went. The core ends its tasks and waits for them first (it starts again on the next).
  void TearDown() override { NetKernel::Uninitialize(); }
  QString url(const std::string& name) const { return QString::fromStdString(courseware_->url(kLive, name)); }
  std::string path(const std::string& name) const { return courseware_->path(kLive, name); }
  QString file(const QString& name) const { return dir_.filePath("cache/" + name + "/" + name + ".zip"); }
  QByteArray bytes(const std::string& name) const {
    return QByteArray::fromStdString(courseware_->archiveBytes(kLive, name));
  }

  devservice::Server server_;
  std::shared_ptr<devservice::Courseware> courseware_;
  QTemporaryDir dir_;
};

TEST_F(DownloadQueue, ACutDownloadIsStartedOverAndFinishesOnce) {
  courseware_->setFault(kLive, "a", {ArchiveFault::Cut, 5000});
  xDownloadMgr manager;
  Outcome outcome(manager);
  manager.addDownload(url("a"), file("a"));
  ASSERT_TRUE(processEventsUntil([&] { return outcome.finished > 0 || !outcome.errors.empty(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(outcome.finished, 1);
  EXPECT_TRUE(outcome.errors.empty());
  EXPECT_EQ(server_.requests(path("a")).size(), 2u);
  EXPECT_EQ(readFile(file("a")), bytes("a"));
  EXPECT_FALSE(QFileInfo::exists(file("a") + ".part"));
  ASSERT_FALSE(outcome.progress.empty());
  EXPECT_EQ(outcome.progress.back(), 100);
}

TEST_F(DownloadQueue, ACutLeavesNoFileUnderTheArchivesName) {
  courseware_->setFault(kLive, "a", {ArchiveFault::Cut, 5000}, 2);
  xDownloadMgr manager;
  Outcome outcome(manager);
  manager.addDownload(url("a"), file("a"));
  ASSERT_TRUE(processEventsUntil([&] { return !outcome.errors.empty(); }));
  EXPECT_EQ(outcome.finished, 0);
  EXPECT_FALSE(QFileInfo::exists(file("a")));
  EXPECT_FALSE(QFileInfo::exists(file("a") + ".part"));
}

TEST_F(DownloadQueue, ASecondFailureEndsTheQueueAndLaterFilesNeverStart) {
  courseware_->setFault(kLive, "a", {ArchiveFault::NotFound}, 2);
  xDownloadMgr manager;
  Outcome outcome(manager);
  manager.addDownload(url("a"), file("a"));
  manager.addDownload(url("b"), file("b"));
  ASSERT_TRUE(processEventsUntil([&] { return !outcome.errors.empty(); }));
  // Events still on their way would come through the event loop.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(outcome.errors, std::vector<int>{404});
  EXPECT_EQ(outcome.finished, 0);
  EXPECT_EQ(server_.requests(path("a")).size(), 2u);
  EXPECT_TRUE(server_.requests(path("b")).empty());
}

TEST_F(DownloadQueue, TheQueueRunsInOrderAndSumsItsProgress) {
  xDownloadMgr manager;
  Outcome outcome(manager);
  for (const char* name : {"a", "b", "c"}) manager.addDownload(url(name), file(name));
  ASSERT_TRUE(processEventsUntil([&] { return outcome.finished > 0; }));
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].path, path("a"));
  EXPECT_EQ(requests[1].path, path("b"));
  EXPECT_EQ(requests[2].path, path("c"));
  for (const char* name : {"a", "b", "c"}) EXPECT_EQ(readFile(file(name)), bytes(name));
  EXPECT_TRUE(std::is_sorted(outcome.progress.begin(), outcome.progress.end()));
  EXPECT_EQ(outcome.progress.back(), 100);
}

TEST_F(DownloadQueue, OverallProgressFollowsTheFileIndex) {
  const struct {
    int files;
    qlonglong progress;
    int index;
    qlonglong overall;
  } cases[] = {{3, 50, 1, 50}, {4, 100, 3, 100}, {4, 0, 0, 0}, {3, 100, 0, 33}, {2, 10, 1, 55}};
  for (const auto& c : cases) {
    courseware_->setFault(kLive, "a", {ArchiveFault::Stall}, 100);
    xDownloadMgr manager;
    for (int i = 0; i < c.files; ++i) manager.addDownload(url("a"), file("a"));
    QSignalSpy spy(&manager, &xDownloadMgr::dataProgress);
    manager.onDownloadProgress(c.progress, 100, c.index);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].toLongLong(), c.overall) << c.files << " " << c.index << " " << c.progress;
    EXPECT_EQ(spy[0][1].toLongLong(), 100);
  }
  // A total of 0 (nothing known yet) counts as nothing done, not as a division by zero.
  xDownloadMgr manager;
  manager.addDownload(url("a"), file("a"));
  QSignalSpy spy(&manager, &xDownloadMgr::dataProgress);
  manager.onDownloadProgress(50, 0, 0);
  ASSERT_EQ(spy.size(), 1);
  EXPECT_EQ(spy[0][0].toLongLong(), 0);
  server_.releaseStalls();
}

TEST_F(DownloadQueue, AnEmptyUrlIsRefusedAtOnce) {
  xDownloadMgr manager;
  QSignalSpy errors(&manager, &xDownloadMgr::downloadError);
  manager.addDownload("", file("a"));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0][0].toInt(), -1);
  // Nothing was queued: a later file is the head and starts.
  Outcome outcome(manager);
  manager.addDownload(url("a"), file("a"));
  ASSERT_TRUE(processEventsUntil([&] { return outcome.finished > 0; }));
}

TEST_F(DownloadQueue, EventsThatTheCoreCannotMakeOnPurpose) {
  courseware_->setFault(kLive, "a", {ArchiveFault::Stall}, 1);
  StartWatch watch;
  xDownloadMgr manager;
  Outcome outcome(manager);
  MessageCapture capture;
  manager.addDownload(url("a"), file("a"));
  ASSERT_TRUE(processEventsUntil([&] { return !watch.started.empty(); }));
  ASSERT_TRUE(server_.waitForRequests(path("a"), 1, std::chrono::seconds(30)));
  const int task = watch.started.front();

  // 207 is no failure: no signal, no retry, the same attempt goes on.
  inject(task, {{"event", "failed"}, {"errNo", 207}, {"errMsg", "x"}});
  // An event whose build failed is only logged.
  CNotificationCenter::instance()->notify(LUM_HTTP_ID_DOWNLOAD, -1, "onProgress: create json failed.");
  // Another task's events are not this queue's.
  inject(task + 1000, {{"event", "failed"}, {"errNo", 5}, {"errMsg", "x"}});
  inject(task + 1000, {{"event", "finished"}});
  QCoreApplication::processEvents();
  EXPECT_TRUE(outcome.errors.empty());
  EXPECT_EQ(outcome.finished, 0);
  EXPECT_EQ(server_.requests(path("a")).size(), 1u);
  EXPECT_TRUE(MessageCapture::saw("LUM_HTTP_ID_DOWNLOAD ret != 0"));

  // The stalled attempt ends in a failure: the retry fetches the whole file.
  server_.releaseStalls();
  ASSERT_TRUE(processEventsUntil([&] { return outcome.finished > 0 || !outcome.errors.empty(); }));
  EXPECT_EQ(outcome.finished, 1);
  EXPECT_TRUE(outcome.errors.empty());
  EXPECT_EQ(readFile(file("a")), bytes("a"));
}

TEST_F(DownloadQueue, TwoManagersAtOnceEachFinishTheirOwnFile) {
  xDownloadMgr courseware;
  xDownloadMgr installer;
  Outcome first(courseware);
  Outcome second(installer);
  courseware.addDownload(url("a"), file("a"));
  installer.addDownload(url("b"), file("b"));
  ASSERT_TRUE(processEventsUntil([&] { return first.finished > 0 && second.finished > 0; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(first.finished, 1);
  EXPECT_EQ(second.finished, 1);
  EXPECT_TRUE(first.errors.empty());
  EXPECT_TRUE(second.errors.empty());
  EXPECT_EQ(readFile(file("a")), bytes("a"));
  EXPECT_EQ(readFile(file("b")), bytes("b"));
}

TEST_F(DownloadQueue, DeletingTheManagerStopsItsDownload) {
  courseware_->setFault(kLive, "a", {ArchiveFault::Stall}, 1);
  StartWatch watch;
  auto* manager = new xDownloadMgr;
  Outcome outcome(*manager);
  manager->addDownload(url("a"), file("a"));
  ASSERT_TRUE(server_.waitForRequests(path("a"), 1, std::chrono::seconds(30)));
  delete manager;
  // The stopped task ends without a file, and nothing reaches the gone manager's signals.
  ASSERT_TRUE(processEventsUntil([&] { return !QFileInfo::exists(file("a") + ".part"); }));
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(QFileInfo::exists(file("a")));
  EXPECT_EQ(outcome.finished, 0);
  EXPECT_TRUE(outcome.errors.empty());
  EXPECT_EQ(server_.requests(path("a")).size(), 1u);
}

TEST_F(DownloadQueue, AnAttemptThatStartsNoTaskHasFailed) {
  // Without a download handler the core starts nothing and the task id is "0".
  LumHandlerFactory::unRegistryHandler(LUM_HTTP_ID_DOWNLOAD, nullptr);
  xDownloadMgr manager;
  Outcome outcome(manager);
  manager.addDownload(url("a"), file("a"));
  EXPECT_TRUE(outcome.errors.empty());  // reported from the event loop, after the caller connected
  ASSERT_TRUE(processEventsUntil([&] { return !outcome.errors.empty(); }));
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  static LumHandlerFactoryItem<LumHttpDownloadHandler> restored(LUM_HTTP_ID_DOWNLOAD, "LUM_HTTP_ID_DOWNLOAD");
  EXPECT_EQ(outcome.errors, std::vector<int>{-1});
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace

#include "downloadqueue_test.moc"
