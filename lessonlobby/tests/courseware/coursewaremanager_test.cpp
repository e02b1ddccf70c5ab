// The courseware manager over the real download and unzip queues against the local service: the cache
// check, the whole road from download to stamped items, failures of each phase, a second unzip start,
// a manager deleted while it unpacks, and the retention clean-up.
#include "archivefixture.h"
#include "comfunction.h"
#include "coursewareitem.h"
#include "devservice/courseware.h"
#include "devservice/server.h"
#include "dtcoursewaredownmgr.h"
#include "eventloopwait.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using coursewaretest::readFile;
using coursewaretest::writeFile;
using coursewaretest::ZipEntry;
using devservice::ArchiveFault;
using devservice::CoursewareArchive;
using lumtest::processEventsUntil;

namespace {

// The live id under which every archive is served and every item is built.
constexpr int kLive = 2101;

// Records each finish, error and progress signal of one manager in emission order; tests poll
// these vectors while processing events.
struct Signals {
  explicit Signals(DTCourseWareDownMgr& manager) {
    QObject::connect(&manager, &DTCourseWareDownMgr::sigFinish, [this](COURSEWAVETYPE type) {
      finished.push_back(type);
    });
    QObject::connect(&manager, &DTCourseWareDownMgr::sigError,
                     [this](COURSEWAVETYPE type, int code, const QString& message) {
                       errors.push_back({type, code, message});
                     });
    QObject::connect(&manager, &DTCourseWareDownMgr::sigProgress, [this](COURSEWAVETYPE type, int recv, int total) {
      progress.push_back({type, recv, total});
    });
  }
  struct Error {
    int type;
    int code;
    QString message;
  };
  struct Progress {
    int type;
    int recv;
    int total;
  };
  // Whether the phase of this type has finished at least once: 1 is the download and 2 is the
  // unzip.
  bool has(int type) const { return std::count(finished.begin(), finished.end(), type) > 0; }
  std::vector<int> finished;
  std::vector<Error> errors;
  std::vector<Progress> progress;
};

class CoursewareManager : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each cache root is emptied, so nothing from an earlier test counts as complete.
    for (const QString& root : DTCourseWareDownMgr::cacheRoots()) QDir(root).removeRecursively();
    courseware_ = devservice::installCourseware(server_);
    server_.start();
  }

  // The lesson's items as the lesson data store makes them from the roominit answer.
  QMap<QString, CourseWareItem> items(int liveId = kLive) const {
    QMap<QString, CourseWareItem> map;
    const QJsonObject data =
        QJsonDocument::fromJson(QByteArray::fromStdString(courseware_->roomInitData(liveId))).object();
    for (const QJsonValue entry : data.value("downAddress").toObject().value("courseWare").toArray()) {
      CourseWareItem item;
      QString why;
      EXPECT_TRUE(courseware::itemFromEntry(entry.toObject(), ComFunction::coursewareDir(), &item, &why)) << qPrintable(why);
      map.insert(item.url, item);
    }
    return map;
  }

  devservice::Server server_;
  std::shared_ptr<devservice::Courseware> courseware_;
};

CourseWareItem itemIn(const QString& folder, int fileType) {
  CourseWareItem item;
  item.md5 = "0123456789abcdef0123456789abcdef";
  // The folder ends with "/", so file names can be appended to it directly.
  item.folder = folder + "/";
  item.name = "lesson.zip";
  item.archivePath = item.folder + item.name;
  item.fileType = fileType;
  return item;
}

// Type 1 needs its three files at any depth, and names are matched with case; types 2 to 5 each
// need one named file; type 7 is not completed by any of these. Every type also needs its stamp.
TEST(CoursewareCheck, AnItemIsCompleteWithItsFilesAtAnyDepthAndItsStamp) {
  const struct {
    int fileType;
    std::vector<const char*> files;
    bool stamp;
    bool complete;
  } cases[] = {
      {1, {"lesson/index.html", "lesson/resourceMap.json", "lesson/cw_coursewaredetail.json"}, true, true},
      {1, {"index.html", "a/b/c/resourceMap.json", "x/cw_coursewaredetail.json"}, true, true},
      {1, {"lesson/index.html", "lesson/resourceMap.json"}, true, false},
      {1, {"lesson/index.html", "lesson/resourceMap.json", "lesson/cw_coursewaredetail.json"}, false, false},
      {1, {"lesson/Index.html", "lesson/resourceMap.json", "lesson/cw_coursewaredetail.json"}, true, false},
      {2, {"config.json"}, true, true},
      {3, {"p/index.html"}, true, true},
      {4, {"index.html"}, true, true},
      {4, {"INDEX.HTML"}, true, false},
      {5, {"classroom.html"}, true, true},
      {5, {"index.html"}, true, false},
      {7, {"index.html", "config.json", "classroom.html"}, true, false},
  };
  for (const auto& c : cases) {
    QTemporaryDir dir;
    const CourseWareItem item = itemIn(dir.path(), c.fileType);
    for (const char* file : c.files) writeFile(item.folder + file, "x");
    if (c.stamp) writeFile(DTCourseWareDownMgr::stampPath(item), "2026-01-01 10:00:00");
    EXPECT_EQ(DTCourseWareDownMgr::itemComplete(item), c.complete) << c.fileType << " " << c.files.front();
  }
}

TEST_F(CoursewareManager, AnEmptyLessonIsCompleteAndDownloadsNothing) {
  DTCourseWareDownMgr manager;
  // An empty map is complete at once and sends no request.
  manager.setCourseWareMap({});
  EXPECT_TRUE(manager.isComplete());
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(CoursewareManager, DownloadsAndUnpacksTheLessonInUrlOrderThenFindsItComplete) {
  // Added b, a, c: walked a, b, c (the order of the URL text).
  courseware_->addArchive(kLive, {"b", 2, {{"conf/config.json", 3000, false}, {"conf/p.png", 70000, true}}, true});
  courseware_->addArchive(kLive, {"a", 1, {{"lesson/index.html", 9000, false}, {"lesson/resourceMap.json", 500, false},
                                           {"lesson/cw_coursewaredetail.json", 700, false}}, false});
  courseware_->addArchive(kLive, {"week1.part.zip", 5, {{"classroom.html", 4000, false}}, true});
  const auto lesson = items();
  {
    DTCourseWareDownMgr manager;
    Signals seen(manager);
    manager.setCourseWareMap(lesson);
    EXPECT_FALSE(manager.isComplete());
    // Waits for the unzip phase to finish or for any error.
    ASSERT_TRUE(processEventsUntil([&] { return seen.has(2) || !seen.errors.empty(); }));
    EXPECT_TRUE(seen.errors.empty());
    // Each phase finishes once for the whole lesson, not once per item.
    EXPECT_EQ(seen.finished, (std::vector<int>{1, 2}));
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, courseware_->path(kLive, "a"));
    EXPECT_EQ(requests[1].path, courseware_->path(kLive, "b"));
    EXPECT_EQ(requests[2].path, courseware_->path(kLive, "week1.part.zip"));
    // Download progress in 0..100 with total 100, then unzip progress with total 0, each ending at 100.
    std::vector<int> download, unzip;
    for (const auto& p : seen.progress) {
      (p.type == 1 ? download : unzip).push_back(p.recv);
      EXPECT_EQ(p.total, p.type == 1 ? 100 : 0);
    }
    ASSERT_FALSE(download.empty());
    ASSERT_FALSE(unzip.empty());
    EXPECT_EQ(download.back(), 100);
    EXPECT_EQ(unzip.back(), 100);
    // Unzip progress never goes back.
    EXPECT_TRUE(std::is_sorted(unzip.begin(), unzip.end()));
  }
  for (const CourseWareItem& item : lesson) {
    EXPECT_TRUE(QFileInfo(item.archivePath).isFile()) << qPrintable(item.archivePath);  // kept after unpacking
    EXPECT_TRUE(QDateTime::fromString(QString::fromUtf8(readFile(DTCourseWareDownMgr::stampPath(item))),
                                      "yyyy-MM-dd hh:mm:ss")
                    .isValid());
  }
  const CourseWareItem week = lesson.value(QString::fromStdString(courseware_->url(kLive, "week1.part.zip")));
  // The content folder is the archive name without ".zip": "week1.part.zip" unpacks into
  // "week1.part/", and an item served as "a" gets the name "a.zip" and unpacks into "a/".
  EXPECT_EQ(readFile(week.folder + "week1.part/classroom.html").size(), 4000);
  const CourseWareItem a = lesson.value(QString::fromStdString(courseware_->url(kLive, "a")));
  EXPECT_EQ(a.name, "a.zip");
  EXPECT_EQ(readFile(a.folder + "a/lesson/index.html").size(), 9000);

  server_.clearRequests();
  // A second manager given the same finished items finds them complete and sends no request.
  DTCourseWareDownMgr again;
  again.setCourseWareMap(lesson);
  EXPECT_TRUE(again.isComplete());
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(CoursewareManager, AnIncompleteItemsFolderIsEmptiedAndMadeAgain) {
  courseware_->addArchive(kLive, {"a", 3, {{"index.html", 100, false}}, true});
  const CourseWareItem item = items().first();
  writeFile(item.folder + "a/index.html", "x");  // no stamp: an unpacking cut short
  writeFile(item.folder + "leftover.bin", "y");
  DTCourseWareDownMgr manager;
  Signals seen(manager);
  manager.setCourseWareMap(items());
  EXPECT_FALSE(manager.isComplete());
  // setCourseWareMap empties the incomplete folder before it returns, with no events processed,
  // and makes the folder again.
  EXPECT_TRUE(QFileInfo(item.folder).isDir());
  EXPECT_FALSE(QFileInfo::exists(item.folder + "leftover.bin"));
  ASSERT_TRUE(processEventsUntil([&] { return seen.has(2); }));
  EXPECT_TRUE(item.folder.contains("/FEResource/static/"));
  EXPECT_EQ(readFile(item.folder + "a/index.html").size(), 100);
}

TEST_F(CoursewareManager, ADownloadFailureEndsTheRequestBeforeAnyUnpacking) {
  courseware_->addArchive(kLive, {"a", 3, {{"index.html", 100, false}}, true});
  courseware_->addArchive(kLive, {"b", 3, {{"index.html", 100, false}}, true});
  courseware_->setFault(kLive, "a", {ArchiveFault::NotFound}, 2);
  DTCourseWareDownMgr manager;
  Signals seen(manager);
  manager.setCourseWareMap(items());
  EXPECT_FALSE(manager.isComplete());
  ASSERT_TRUE(processEventsUntil([&] { return !seen.errors.empty(); }));
  // A few more event rounds let any late signal arrive before the signals are counted.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  ASSERT_EQ(seen.errors.size(), 1u);
  EXPECT_EQ(seen.errors[0].type, 1);
  // The error code is the HTTP status, with an empty message.
  EXPECT_EQ(seen.errors[0].code, 404);
  EXPECT_EQ(seen.errors[0].message, "");
  EXPECT_TRUE(seen.finished.empty());
  // The first failure ends the download, so "b" is never requested and no unzip follows.
  EXPECT_TRUE(server_.requests(courseware_->path(kLive, "b")).empty());
}

TEST_F(CoursewareManager, AHostileArchiveIsRefusedAndLeavesNoStamp) {
  courseware_->addArchiveBytes(kLive, "evil", 4,
                               devservice::makeZip({ZipEntry::file("index.html", "x"),
                                                    ZipEntry::file("../../../escaped.html", "evil")}));
  const CourseWareItem item = items().first();
  DTCourseWareDownMgr manager;
  Signals seen(manager);
  manager.setCourseWareMap(items());
  EXPECT_FALSE(manager.isComplete());
  ASSERT_TRUE(processEventsUntil([&] { return !seen.errors.empty(); }));
  // The download finishes and the unzip then fails with -8, naming the entry that points outside
  // the folder.
  EXPECT_EQ(seen.finished, std::vector<int>{1});
  EXPECT_EQ(seen.errors[0].type, 2);
  EXPECT_EQ(seen.errors[0].code, -8);
  EXPECT_EQ(seen.errors[0].message, "xFile:../../../escaped.html outside dst path");
  EXPECT_FALSE(QFileInfo::exists(DTCourseWareDownMgr::stampPath(item)));
  // Even the safe entry is not left behind, and no stamp is written.
  EXPECT_FALSE(QFileInfo::exists(item.folder + "evil/index.html"));
}

TEST_F(CoursewareManager, ASecondUnzipStartWhileOneRunsIsIgnored) {
  // A 3 MiB picture keeps the unzip running long enough for the second start to arrive during it.
  courseware_->addArchive(kLive, {"a", 3, {{"index.html", 100, false}, {"big.png", 3 << 20, true}}, true});
  DTCourseWareDownMgr manager;
  Signals seen(manager);
  manager.setCourseWareMap(items());
  EXPECT_FALSE(manager.isComplete());
  ASSERT_TRUE(processEventsUntil([&] { return seen.has(1); }));
  manager.startUnzip();  // the page's start, while the manager's own runs
  ASSERT_TRUE(processEventsUntil([&] { return seen.has(2); }));
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  // Each phase still finishes exactly once.
  EXPECT_EQ(seen.finished, (std::vector<int>{1, 2}));
  EXPECT_TRUE(seen.errors.empty());
}

TEST_F(CoursewareManager, AnUnzipStartWithNothingHeldFinishes) {
  DTCourseWareDownMgr manager;
  Signals seen(manager);
  manager.startUnzip();
  // With nothing held, the unzip finish is emitted before startUnzip returns.
  EXPECT_EQ(seen.finished, std::vector<int>{2});
}

TEST_F(CoursewareManager, AnUnpackingCutShortIsDoneAgainByTheNextManager) {
  std::vector<devservice::CoursewareFile> files{{"index.html", 100, false}};
  // Forty 1 MiB pictures keep the extraction running when its first progress arrives.
  for (int i = 0; i < 40; ++i) files.push_back({"img/p" + std::to_string(i) + ".png", 1 << 20, true});
  courseware_->addArchive(kLive, {"a", 4, files, true});
  const CourseWareItem item = items().first();
  auto* manager = new DTCourseWareDownMgr;
  Signals seen(*manager);
  manager->setCourseWareMap(items());
  EXPECT_FALSE(manager->isComplete());
  ASSERT_TRUE(processEventsUntil([&] {
    return std::any_of(seen.progress.begin(), seen.progress.end(), [](const auto& p) { return p.type == 2; });
  }));
  delete manager;  // joins the extraction's thread
  EXPECT_FALSE(QFileInfo::exists(DTCourseWareDownMgr::stampPath(item)));
  // The first entry was written before the deletion, but no stamp was written.
  EXPECT_TRUE(QFileInfo::exists(item.folder + "a/index.html"));

  server_.clearRequests();
  DTCourseWareDownMgr next;
  Signals again(next);
  next.setCourseWareMap(items());
  EXPECT_FALSE(next.isComplete());
  ASSERT_TRUE(processEventsUntil([&] { return again.has(2); }));
  // The next manager fetches the archive again and unpacks it through to the stamp.
  EXPECT_EQ(server_.requests().size(), 1u);
  EXPECT_TRUE(DTCourseWareDownMgr::itemComplete(item));
}

// Archives already in place, unpacked behind a healthy one: a failed unpacking leaves no stamp and never
// writes over the archive or the stamp. One that stops leaves no part-written content folder either; after
// an unreadable entry the phase finishes and the entries written stay for the lesson, the item incomplete
// by its missing stamp alone.
TEST_F(CoursewareManager, AFailedUnpackingLeavesNoStampAndAStoppedOneNoContent) {
  const QString md5 = "0123456789abcdef0123456789abcdef";
  ZipEntry grown = ZipEntry::file("lesson/big.bin", std::string(100000, 'b'));
  // The stored data is 100000 bytes, but the entry declares 1000.
  grown.declaredSize = 1000;
  ZipEntry damaged = ZipEntry::file("lesson/bad.json", "{\"pages\":[1,2,3]}");
  // A checksum that doesn't match the data, so the entry can't be read.
  damaged.crc = 0x12345678;
  const struct {
    const char* name;
    QString archiveName;  // ".zip": the content lies in the item folder, beside the archive and the stamp
    std::vector<ZipEntry> entries;
    int code;
  } cases[] = {
      {"entryNamedAsTheArchive", ".zip", {ZipEntry::file("index.html", "x"), ZipEntry::file(".zip", "trap")}, -8},
      {"entryNamedAsTheStamp", ".zip", {ZipEntry::file("index.html", "x"), ZipEntry::file(md5.toStdString(), "")}, -8},
      {"entryLargerThanDeclared", "lesson.zip", {ZipEntry::file("lesson/index.html", "x"), grown}, -7},
      {"unreadableEntry", "lesson.zip", {ZipEntry::file("lesson/index.html", "x"), damaged}, -7},
  };
  for (const auto& c : cases) {
    QTemporaryDir dir;
    CourseWareItem good = itemIn(dir.filePath("good"), 4);
    good.md5 = "fedcba9876543210fedcba9876543210";
    good.url = "http://127.0.0.1/1";
    coursewaretest::writeZip(good.archivePath, {ZipEntry::file("index.html", "fine")});
    CourseWareItem bad = itemIn(dir.filePath("bad"), 4);
    bad.md5 = md5;
    bad.name = c.archiveName;
    bad.archivePath = bad.folder + bad.name;
    bad.url = "http://127.0.0.1/2";
    coursewaretest::writeZip(bad.archivePath, c.entries);

    DTCourseWareDownMgr manager;
    Signals seen(manager);
    manager.setCourseWareMap({{good.url, good}, {bad.url, bad}});
    manager.startUnzip();
    // A -8 stops the phase, so the first error is enough; a -7 lets the phase go on to its finish,
    // which must be awaited.
    ASSERT_TRUE(processEventsUntil([&] { return (!seen.errors.empty() && c.code != -7) || seen.has(2); })) << c.name;
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(seen.errors.size(), 1u) << c.name;
    EXPECT_EQ(seen.errors[0].type, 2) << c.name;
    EXPECT_EQ(seen.errors[0].code, c.code) << c.name << " " << qPrintable(seen.errors[0].message);
    // Only the -7 cases finish the unzip phase.
    EXPECT_EQ(seen.has(2), c.code == -7) << c.name;
    EXPECT_FALSE(QFileInfo::exists(DTCourseWareDownMgr::stampPath(bad))) << c.name;
    if (c.code == -7) {
      EXPECT_EQ(readFile(bad.contentFolder() + "lesson/index.html"), "x") << c.name;
      EXPECT_FALSE(DTCourseWareDownMgr::itemComplete(bad)) << c.name;
      EXPECT_TRUE(QFileInfo(bad.archivePath).isFile()) << c.name;
    } else {
      EXPECT_FALSE(QFileInfo::exists(bad.contentFolder())) << c.name;
      EXPECT_FALSE(QFileInfo::exists(bad.contentFolder() + "index.html")) << c.name;
    }
    EXPECT_EQ(readFile(good.contentFolder() + "index.html"), "fine") << c.name;
    // The good item's content is written in every case, but its stamp only when the phase
    // finishes, so a -8 leaves it unstamped too.
    EXPECT_EQ(QFileInfo::exists(DTCourseWareDownMgr::stampPath(good)), c.code == -7) << c.name;
  }
}

TEST_F(CoursewareManager, TheRetentionCleanUpRemovesFoldersOnlyWhenStampAndCreationAreOld) {
  const QString root = ComFunction::coursewareDir();
  const QDateTime now = QDateTime::currentDateTime();
  const QString format = "yyyy-MM-dd hh:mm:ss";
  // The folders are made now; "now" of the clean-up is moved instead of the files' times.
  const struct {
    const char* name;
    QString stamp;  // "" no stamp file
    qint64 laterBy;  // seconds after the folders were made
    bool removed;
  } cases[] = {
      {"old", now.addDays(-5).toString(format), 4 * 86400, true},
      {"freshstamp", now.addDays(3).toString(format), 4 * 86400, false},
      {"nostamp", "", 4 * 86400, true},
      {"young", now.addDays(-5).toString(format), 2 * 86400, false},
      {"badstamp", "yesterday", 4 * 86400, false},
  };
  for (const auto& c : cases) {
    QDir().mkpath(root + c.name);
    // The stamp is a file inside the folder, named like the folder.
    if (!c.stamp.isEmpty()) writeFile(root + c.name + "/" + c.name, c.stamp.toUtf8());
    DTCourseWareDownMgr manager;
    manager.ClearCourseResource(root, now.addSecs(c.laterBy));
    EXPECT_EQ(!QFileInfo::exists(root + c.name), c.removed) << c.name;
    // Each case removes its own folder, so the next case's clean-up sees only its own.
    QDir(root + c.name).removeRecursively();
  }
}

}  // namespace
