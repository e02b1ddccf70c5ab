// The unzip queue with its extractors on their threads: order, overall progress, errors that stop the
// queue and the one that does not, the empty queue, and a manager deleted while it extracts.
#include "archivefixture.h"
#include "eventloopwait.h"
#include "lumziper.h"
#include "xziperobj.h"
#include "xzipmanager.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using coursewaretest::readFile;
using coursewaretest::writeFile;
using coursewaretest::writeZip;
using coursewaretest::ZipEntry;
using lumtest::processEventsUntil;

namespace {

// Counts the manager's three signals. onGuiThread stays true only if every one of them was
// delivered on the application's main thread.
struct Recorder {
  explicit Recorder(xZipManager& manager) {
    QObject::connect(&manager, &xZipManager::finishZip, [this] {
      ++finished;
      // With &=, one delivery from another thread leaves the flag false for good.
      onGuiThread &= QThread::currentThread() == qApp->thread();
    });
    // Each error carries a code, a message and the queue position of the archive it belongs to.
    QObject::connect(&manager, &xZipManager::zipError, [this](int code, const QString& message, int index) {
      errors.push_back({code, message, index});
      onGuiThread &= QThread::currentThread() == qApp->thread();
    });
    QObject::connect(&manager, &xZipManager::dataProgress, [this](qlonglong p) {
      progress.push_back(p);
      onGuiThread &= QThread::currentThread() == qApp->thread();
    });
  }
  struct Error {
    int code;
    QString message;
    int index;
  };
  int finished = 0;
  std::vector<Error> errors;
  std::vector<qlonglong> progress;
  bool onGuiThread = true;
};

class ZipQueue : public ::testing::Test {
 protected:
  // Writes a zip built from the given entries into the temporary folder and returns its path.
  QString zip(const QString& name, const std::vector<ZipEntry>& entries) {
    return writeZip(dir_.filePath(name), entries);
  }
  // The trailing "/" lets file names be appended directly, as in out(name) + "index.html".
  QString out(const QString& name) const { return dir_.filePath("out-" + name + "/"); }
  QTemporaryDir dir_;
};

TEST_F(ZipQueue, UnpacksTheArchivesInOrderAndFinishesOnce) {
  xZipManager manager;
  Recorder recorder(manager);
  for (const char* name : {"a", "b", "c"}) {
    // Each archive holds one 50000-byte index.html; all three are queued before startZip.
    manager.addZip(zip(QString(name) + ".zip", {ZipEntry::file("index.html", std::string(50000, name[0]))}), out(name));
  }
  manager.startZip();
  ASSERT_TRUE(processEventsUntil([&] { return recorder.finished > 0; }));
  // One more event-loop pass, so a duplicate finishZip would be counted before the check.
  QCoreApplication::processEvents();
  EXPECT_EQ(recorder.finished, 1);
  EXPECT_TRUE(recorder.errors.empty());
  EXPECT_TRUE(recorder.onGuiThread);
  for (const char* name : {"a", "b", "c"}) EXPECT_EQ(readFile(out(name) + "index.html").size(), 50000);
  ASSERT_FALSE(recorder.progress.empty());
  // Overall progress never goes back and ends at 100.
  EXPECT_TRUE(std::is_sorted(recorder.progress.begin(), recorder.progress.end()));
  EXPECT_EQ(recorder.progress.back(), 100);
}

TEST_F(ZipQueue, OverallProgressSumsTheArchives) {
  const struct {
    int archives;
    int index;
    qlonglong progress;
    qlonglong overall;
  } cases[] = {{3, 1, 50, 50}, {3, 0, 0, 0}, {3, 0, 100, 33}, {3, 2, 100, 100}, {4, 3, 100, 100}, {1, 0, 57, 57}};
  // The cases fit overall = (index × 100 + progress) / archives, truncated. For example, 3
  // archives with index 0 at 100 give 100 / 3 = 33, and index 1 at 50 gives 150 / 3 = 50.
  for (const auto& c : cases) {
    xZipManager manager;
    // The archive path need not exist: onZipProgress is called directly and nothing is extracted.
    for (int i = 0; i < c.archives; ++i) manager.addZip(dir_.filePath("none.zip"), out("x"));
    QSignalSpy spy(&manager, &xZipManager::dataProgress);
    manager.onZipProgress(c.progress, c.index);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].toLongLong(), c.overall) << c.archives << " " << c.index << " " << c.progress;
  }
}

TEST_F(ZipQueue, AnArchiveThatCannotBeOpenedStopsTheQueue) {
  xZipManager manager;
  Recorder recorder(manager);
  manager.addZip(zip("a.zip", {ZipEntry::file("index.html", "a")}), out("a"));
  const QString broken = dir_.filePath("broken.zip");
  // Text instead of zip data, queued second, at index 1.
  writeFile(broken, "no zip");
  manager.addZip(broken, out("b"));
  manager.addZip(zip("c.zip", {ZipEntry::file("index.html", "c")}), out("c"));
  manager.startZip();
  ASSERT_TRUE(processEventsUntil([&] { return !recorder.errors.empty(); }));
  // The queue has halted: the last archive never starts.
  QThread::msleep(50);
  // Runs pending deliveries after a 50 ms pause, enough time for the third archive to start had
  // the queue gone on.
  QCoreApplication::processEvents();
  ASSERT_EQ(recorder.errors.size(), 1u);
  // An archive that cannot be opened gives code -1, with its path at the start of the message.
  EXPECT_EQ(recorder.errors[0].code, -1);
  EXPECT_EQ(recorder.errors[0].index, 1);
  EXPECT_TRUE(recorder.errors[0].message.startsWith(broken));
  EXPECT_EQ(recorder.finished, 0);
  EXPECT_EQ(readFile(out("a") + "index.html"), "a");
  EXPECT_FALSE(QFileInfo::exists(out("c")));
}

TEST_F(ZipQueue, AnUnreadableEntryIsReportedAndTheQueueGoesOn) {
  xZipManager manager;
  Recorder recorder(manager);
  ZipEntry damaged = ZipEntry::file("bad.json", "{\"x\":1}");
  // A wrong checksum on one entry makes only that entry unreadable; the rest of this archive and
  // the next archive still unpack.
  damaged.crc = 1;
  manager.addZip(zip("a.zip", {damaged, ZipEntry::file("index.html", "a")}), out("a"));
  manager.addZip(zip("b.zip", {ZipEntry::file("index.html", "b")}), out("b"));
  manager.startZip();
  ASSERT_TRUE(processEventsUntil([&] { return recorder.finished > 0; }));
  ASSERT_EQ(recorder.errors.size(), 1u);
  // Reported as -7 with the entry's name in the message, and finishZip still comes afterwards.
  EXPECT_EQ(recorder.errors[0].code, -7);
  EXPECT_EQ(recorder.errors[0].message, "xFile:bad.json read sub file failed");
  EXPECT_EQ(readFile(out("b") + "index.html"), "b");
}

TEST_F(ZipQueue, AnEmptyQueueFinishesAtOnce) {
  xZipManager manager;
  QSignalSpy finished(&manager, &xZipManager::finishZip);
  // With nothing queued, finishZip is emitted within startZip itself, with no event-loop pass
  // needed.
  manager.startZip();
  EXPECT_EQ(finished.size(), 1);
}

TEST_F(ZipQueue, DeletingTheManagerStopsTheExtractionAndJoinsItsThread) {
  std::vector<ZipEntry> entries;
  // 200 entries of 200000 bytes, about 40 MB, so extraction is still running when the first
  // progress arrives.
  for (int i = 0; i < 200; ++i) entries.push_back(ZipEntry::file("f" + std::to_string(i) + ".bin", std::string(200000, 'x')));
  const QString archive = zip("big.zip", entries);
  auto* manager = new xZipManager;
  Recorder recorder(*manager);
  manager->addZip(archive, out("big"));
  manager->startZip();
  ASSERT_TRUE(processEventsUntil([&] { return !recorder.progress.empty(); }));
  // Deleting the manager must stop the extractor and join its thread before the delete returns.
  delete manager;
  // Nothing is written after the delete returned, and nothing more is reported.
  const int files = QDir(out("big")).entryList(QDir::Files).size();
  EXPECT_LT(files, 200);
  QThread::msleep(50);
  QCoreApplication::processEvents();
  // The count is unchanged 50 ms later, so no thread went on writing.
  EXPECT_EQ(QDir(out("big")).entryList(QDir::Files).size(), files);
  EXPECT_EQ(recorder.finished, 0);
}

TEST_F(ZipQueue, AnExtractorsThreadEndsWithItsArchive) {
  // A single extractor used without the manager: setZipFile alone starts the work.
  LumZiper ziper;
  QSignalSpy finished(&ziper, &LumZiper::sigFinished);
  ziper.setZipFile(zip("a.zip", {ZipEntry::file("index.html", "a")}), out("a"));
  ASSERT_TRUE(processEventsUntil([&] { return finished.size() == 1; }));
  // Its worker thread must end by itself once the archive is done, within 30 s.
  EXPECT_TRUE(ziper.workerThread()->wait(30000));
  EXPECT_TRUE(ziper.workerThread()->isFinished());
  // After a successful run, the same archive and folder need no second extraction.
  EXPECT_FALSE(ziper.needsExtract(dir_.filePath("a.zip"), out("a")));
}

}  // namespace
