// The archive extractor on real archives in temp folders: what it writes, what it leaves alone, how it
// refuses entries that would land outside the target, and how failures end an archive.
#include "archivefixture.h"
#include "zipextraction.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

using coursewaretest::readFile;
using coursewaretest::treeOf;
using coursewaretest::writeFile;
using coursewaretest::writeZip;
using coursewaretest::ZipEntry;

namespace {

// Result collects one run's outcome, its percentages in arrival order and each error code with its
// message; outcome starts as Failed, so a Result the run never fills in reads as a failure.
struct Result {
  ZipExtraction::Outcome outcome = ZipExtraction::Outcome::Failed;
  std::vector<int> progress;
  std::vector<std::pair<int, QString>> errors;
};

// extract builds a fresh ZipExtraction on every call, with its own stop flag already set when
// stopped is true, and records each progress and error callback into the Result it returns.
Result extract(const QString& archive, const QString& target, bool stopped = false) {
  std::atomic<bool> stop{stopped};
  Result run;
  run.outcome = ZipExtraction(archive, target, stop)
                    .run([&](int percent) { run.progress.push_back(percent); },
                         [&](int code, const QString& message) { run.errors.emplace_back(code, message); });
  return run;
}

class Extraction : public ::testing::Test {
 protected:
  // archive writes the entries as a zip in the fixture's temp folder and returns writeZip's
  // result, which the tests use as the archive path.
  QString archive(const std::vector<ZipEntry>& entries, const QString& name = "a.zip") {
    return writeZip(dir_.filePath(name), entries);
  }
  // target ends with a slash, so the tests append relative names straight to it, as in target() +
  // "lesson/index.html".
  QString target() const { return dir_.filePath("out") + "/"; }

  QTemporaryDir dir_;
};

// Three runs share one archive; the second and third depend on what the first unpacked.
TEST_F(Extraction, UnpacksEveryEntryAndLeavesAnUnpackedArchiveAlone) {
  const QString zip = archive(coursewaretest::lessonEntries());
  Result first = extract(zip, target());
  EXPECT_EQ(first.outcome, ZipExtraction::Outcome::Finished);
  EXPECT_TRUE(first.errors.empty());
  EXPECT_EQ(treeOf(target()), (QStringList{"lesson/", "lesson/img/", "lesson/img/a.png", "lesson/index.html",
                                           "lesson/resourceMap.json"}));
  EXPECT_EQ(readFile(target() + "lesson/index.html"), "<html>page</html>");
  ASSERT_FALSE(first.progress.empty());
  EXPECT_EQ(first.progress.back(), 100);
  EXPECT_FALSE(ZipExtraction::needsExtract(zip, target()));

  // Same sizes everywhere: nothing is written, no progress (a changed byte of the same size stays).
  writeFile(target() + "lesson/index.html", "<html>PAGE</html>");
  Result second = extract(zip, target());
  EXPECT_EQ(second.outcome, ZipExtraction::Outcome::Finished);
  EXPECT_TRUE(second.progress.empty());
  EXPECT_EQ(readFile(target() + "lesson/index.html"), "<html>PAGE</html>");

  // One size off: every file is written again.
  writeFile(target() + "lesson/resourceMap.json", "{}");
  // needsExtract turns true as soon as one file's size differs from its entry's, here "{}" against
  // the entry's longer content.
  EXPECT_TRUE(ZipExtraction::needsExtract(zip, target()));
  Result third = extract(zip, target());
  EXPECT_EQ(third.outcome, ZipExtraction::Outcome::Finished);
  EXPECT_FALSE(third.progress.empty());
  EXPECT_EQ(readFile(target() + "lesson/index.html"), "<html>page</html>");
  EXPECT_EQ(readFile(target() + "lesson/resourceMap.json"), "{\"a\":1}");
}

// An archive with no entries reports no percentage at all, not even a final 100.
TEST_F(Extraction, AnArchiveWithoutEntriesFinishesAtOnce) {
  Result run = extract(archive({}), target());
  EXPECT_EQ(run.outcome, ZipExtraction::Outcome::Finished);
  EXPECT_TRUE(run.progress.empty());
  EXPECT_TRUE(run.errors.empty());
}

TEST_F(Extraction, FilesWithoutFolderEntriesGetTheirFolders) {
  const QString zip = archive({ZipEntry::file("a/b/c/index.html", "x"), ZipEntry::file("d/e.json", "{}")});
  Result run = extract(zip, target());
  EXPECT_EQ(run.outcome, ZipExtraction::Outcome::Finished);
  EXPECT_TRUE(run.errors.empty());
  EXPECT_EQ(readFile(target() + "a/b/c/index.html"), "x");
  EXPECT_EQ(readFile(target() + "d/e.json"), "{}");
}

// destinationOf joins the entry to the target, treating backslashes as separators and resolving
// "." and "..", and returns an empty string whenever the result would leave the target; a name
// ending in a slash maps to the folder without its slash.
TEST(ExtractionPaths, TargetsAreNormalisedAndEntriesMustStayInside) {
  EXPECT_EQ(ZipExtraction::normalisedTarget("C:\\cache\\a"), "C:/cache/a/");
  EXPECT_EQ(ZipExtraction::normalisedTarget("/cache/a/"), "/cache/a/");
  const struct {
    const char* name;
    const char* destination;  // "" refused
  } cases[] = {
      {"index.html", "/t/x/index.html"},
      {"a/b/index.html", "/t/x/a/b/index.html"},
      {"a\\b\\index.html", "/t/x/a/b/index.html"},
      {"a/./b/../c.txt", "/t/x/a/c.txt"},
      {"a/", "/t/x/a"},
      {"../evil.txt", ""},
      {"a/../../evil.txt", ""},
      {"a\\..\\..\\evil.txt", ""},
      {"..", ""},
      {"/etc/evil", ""},
      {"\\evil", ""},
      {"C:/evil", ""},
      {"c:evil", ""},
      {"../x/evil", "/t/x/evil"},  // back into the target
      {"../x-y/evil", ""},         // a sibling whose name starts like the target
      {"../xy/evil", ""},
  };
  // Each case prints its entry name on failure, since all cases share one loop.
  for (const auto& c : cases) {
    EXPECT_EQ(ZipExtraction::destinationOf("/t/x/", QString::fromUtf8(c.name)), QString::fromUtf8(c.destination))
        << c.name;
  }
}

// Each name gets its own temp folder, so nothing carries over from one round to the next;
// first.html comes before the bad entry and is still not written, so every entry is checked before
// any write, and the target folder is never made.
TEST_F(Extraction, AnEntryLeavingTheTargetRefusesTheArchiveBeforeAnyWrite) {
  for (const char* name : {"../evil.txt", "a/../../evil.txt", "a\\..\\..\\evil.txt", "/tmp/evil.txt"}) {
    QTemporaryDir dir;
    const QString zip = writeZip(dir.filePath("a.zip"), {ZipEntry::file("first.html", "ok"), ZipEntry::file(name, "evil")});
    Result run = extract(zip, dir.filePath("out/"));
    EXPECT_EQ(run.outcome, ZipExtraction::Outcome::Failed) << name;
    ASSERT_EQ(run.errors.size(), 1u) << name;
    EXPECT_EQ(run.errors[0].first, -8);
    EXPECT_EQ(run.errors[0].second, QString("xFile:%1 outside dst path").arg(name));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("out"))) << name;
    EXPECT_EQ(treeOf(dir.path()), QStringList{"a.zip"}) << name;
  }
}

// An archive whose content name is empty unpacks into the folder that holds it and the item's stamp:
// an entry may land on neither (the archive would be overwritten while it is read, the stamp would mark
// a broken unpacking complete).
TEST_F(Extraction, AnEntryLandingOnTheArchiveOrAKeptFileRefusesTheArchiveBeforeAnyWrite) {
  // The stamp name is passed below as a kept path, and an entry that resolves onto it is refused
  // just like one landing on the archive.
  const QString stampName = "0123456789abcdef0123456789abcdef";
  for (const QString& name : {QString(".zip"), QString("./.zip"), QString("sub/../.zip"), QString("sub\\..\\.zip"),
                              stampName, QString(".zip/")}) {
    QTemporaryDir dir;
    // The target is the very folder holding the archive, so an entry named ".zip" resolves to the
    // archive's own path.
    const QString item = dir.filePath("item") + "/";
    const QString zip = writeZip(item + ".zip", {ZipEntry::file("index.html", "page"),
                                                 name.endsWith('/') ? ZipEntry::folder(name.toStdString())
                                                                    : ZipEntry::file(name.toStdString(), "trap")});
    const QByteArray before = readFile(zip);
    std::atomic<bool> stop{false};
    Result run;
    // The fourth argument lists kept paths; only the stamp is given there, yet the archive's own
    // path is refused as well.
    run.outcome = ZipExtraction(zip, item, stop, {item + stampName})
                      .run([&](int percent) { run.progress.push_back(percent); },
                           [&](int code, const QString& message) { run.errors.emplace_back(code, message); });
    EXPECT_EQ(run.outcome, ZipExtraction::Outcome::Failed) << qPrintable(name);
    ASSERT_EQ(run.errors.size(), 1u) << qPrintable(name);
    EXPECT_EQ(run.errors[0].first, -8);
    EXPECT_EQ(run.errors[0].second, QString("xFile:%1 writes over a kept file").arg(name));
    // The unchanged archive bytes, the unchanged tree and needsExtract still being true together
    // show that nothing was written.
    EXPECT_EQ(readFile(zip), before) << qPrintable(name);
    EXPECT_EQ(treeOf(item), QStringList{".zip"}) << qPrintable(name);
    EXPECT_TRUE(ZipExtraction::needsExtract(zip, item)) << qPrintable(name);
  }
}

// The directory's sizes are what the progress and the completeness check count on: an entry holding
// more than its declared size writes no more than that and fails its CRC, a read error.
TEST_F(Extraction, AnEntryLargerThanDeclaredWritesNoMoreThanDeclared) {
  // Both stored and deflated data must be cut off at the declared size.
  for (bool deflate : {true, false}) {
    QTemporaryDir dir;
    ZipEntry grown = ZipEntry::file("big.bin", std::string(200000, 'b'), deflate);
    // declaredSize replaces the size the directory claims for this entry, while its data still
    // holds all 200000 bytes.
    grown.declaredSize = 5000;
    const QString zip = writeZip(dir.filePath("a.zip"), {ZipEntry::file("small.html", "x"), grown,
                                                          ZipEntry::file("after.html", "y")});
    const QString out = dir.filePath("out") + "/";
    Result run = extract(zip, out);
    // A read error on one entry is reported with -7, yet the archive still ends Finished and the
    // entries after it are written.
    EXPECT_EQ(run.outcome, ZipExtraction::Outcome::Finished) << deflate;
    ASSERT_EQ(run.errors.size(), 1u) << deflate;
    EXPECT_EQ(run.errors[0].first, -7);
    EXPECT_EQ(run.errors[0].second, "xFile:big.bin read sub file failed");
    EXPECT_EQ(QFileInfo(out + "big.bin").size(), 5000) << deflate;
    EXPECT_EQ(readFile(out + "after.html"), "y") << deflate;
  }
}

TEST_F(Extraction, BackslashNamesAreFoldersAndLinkEntriesArePlainFiles) {
  ZipEntry link = ZipEntry::file("lesson/link", "/etc/passwd");
  // 0120777 is the Unix mode of a symbolic link; the extractor still writes the entry's text as
  // the content of an ordinary file.
  link.unixMode = 0120777;
  const QString zip = archive({ZipEntry::file("lesson\\sub\\index.html", "page"), link});
  Result run = extract(zip, target());
  EXPECT_EQ(run.outcome, ZipExtraction::Outcome::Finished);
  EXPECT_EQ(readFile(target() + "lesson/sub/index.html"), "page");
  const QFileInfo written(target() + "lesson/link");
  EXPECT_FALSE(written.isSymLink());
  EXPECT_TRUE(written.isFile());
  EXPECT_EQ(readFile(written.filePath()), "/etc/passwd");
}

TEST_F(Extraction, ALinkLeftAtADestinationIsReplacedNotFollowed) {
  const QString outside = dir_.filePath("outside.txt");
  writeFile(outside, "keep");
  QDir().mkpath(target());
  // page.html is made a symbolic link to a file outside the target before the extraction runs.
  QFile::link(outside, target() + "page.html");
  Result run = extract(archive({ZipEntry::file("page.html", "new page")}), target());
  EXPECT_EQ(run.outcome, ZipExtraction::Outcome::Finished);
  // The outside file keeps its text, so the extractor replaced the link rather than writing
  // through it.
  EXPECT_EQ(readFile(outside), "keep");
  EXPECT_FALSE(QFileInfo(target() + "page.html").isSymLink());
  EXPECT_EQ(readFile(target() + "page.html"), "new page");
}

TEST_F(Extraction, ACrcMismatchIsAReadErrorAndTheOtherEntriesAreStillWritten) {
  ZipEntry damaged = ZipEntry::file("lesson/bad.json", "{\"pages\":[1,2,3]}");
  // This CRC does not match the entry's content, so the entry fails its check when it is read.
  damaged.crc = 0x12345678;
  const QString zip = archive({damaged, ZipEntry::file("lesson/index.html", "page")});
  Result run = extract(zip, target());
  EXPECT_EQ(run.outcome, ZipExtraction::Outcome::Finished);
  ASSERT_EQ(run.errors.size(), 1u);
  EXPECT_EQ(run.errors[0].first, -7);
  EXPECT_EQ(run.errors[0].second, "xFile:lesson/bad.json read sub file failed");
  EXPECT_EQ(readFile(target() + "lesson/index.html"), "page");
}

TEST_F(Extraction, AnArchiveThatCannotBeOpenedIsRefused) {
  const QString broken = dir_.filePath("broken.zip");
  writeFile(broken, "this is no zip archive");
  // A file that is no zip and a path with no file behind it give the same -1 and the same message,
  // with two spaces before its text.
  for (const QString& zip : {broken, dir_.filePath("missing.zip")}) {
    Result run = extract(zip, target());
    EXPECT_EQ(run.outcome, ZipExtraction::Outcome::Failed);
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_EQ(run.errors[0].first, -1);
    EXPECT_EQ(run.errors[0].second, zip + "  archive file open failed.");
    EXPECT_TRUE(ZipExtraction::needsExtract(zip, target()));
  }
  // Neither refused archive created the target folder.
  EXPECT_FALSE(QFileInfo::exists(target()));
}

TEST_F(Extraction, ATargetThatCannotBeMadeIsRefused) {
  // A plain file stands where a folder is needed, so the target path cannot be created and the run
  // reports -2.
  writeFile(dir_.filePath("file"), "x");
  Result run = extract(archive({ZipEntry::file("a.html", "x")}), dir_.filePath("file/sub/"));
  ASSERT_EQ(run.errors.size(), 1u);
  EXPECT_EQ(run.errors[0].first, -2);
  EXPECT_EQ(run.errors[0].second, "create dst path failed.");
}

TEST_F(Extraction, AFailedWriteStopsTheArchiveNamingTheDestination) {
  const QString zip = archive({ZipEntry::file("small.html", "x"), ZipEntry::file("big.bin", std::string(3 << 20, 'b')),
                               ZipEntry::file("after.html", "y")});
  // A full disk, as far as this process can tell: writes past 1 MB fail with EFBIG.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  // With SIGXFSZ ignored, a write past the size limit fails with EFBIG instead of ending the
  // process.
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limited = saved;
  // The limit of 1 << 20 bytes lies below big.bin's 3 MB, so its write fails partway through while
  // small.html still fits.
  limited.rlim_cur = 1 << 20;
  setrlimit(RLIMIT_FSIZE, &limited);
  Result run = extract(zip, target());
  // The limit and the signal handler are restored right after the run and before any ASSERT that
  // could return early, so later tests can write freely.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_EQ(run.outcome, ZipExtraction::Outcome::Failed);
  ASSERT_EQ(run.errors.size(), 1u);
  EXPECT_EQ(run.errors[0].first, -6);
  EXPECT_EQ(run.errors[0].second, QString("dstFile:%1 write dst file failed").arg(target() + "big.bin"));
  // The half-written big.bin is not left behind and after.html is never reached, so only
  // small.html remains.
  EXPECT_EQ(treeOf(target()), QStringList{"small.html"});
}

TEST_F(Extraction, ProgressComesOncePerWholePercentage) {
  // Two 2 MB files give enough bytes for the progress to pass through many whole percentages.
  const QString zip = archive({ZipEntry::file("a.bin", std::string(2 << 20, 'a')), ZipEntry::file("b.bin", std::string(2 << 20, 'b'))});
  Result run = extract(zip, target());
  ASSERT_FALSE(run.progress.empty());
  // Strictly rising whole percentages from 0 to 100 can number at most 101.
  EXPECT_LE(run.progress.size(), 101u);
  for (size_t i = 1; i < run.progress.size(); ++i) EXPECT_GT(run.progress[i], run.progress[i - 1]);
  EXPECT_EQ(run.progress.back(), 100);
}

TEST_F(Extraction, TheStopFlagEndsTheExtractionWithoutASignal) {
  // The stop flag is already set when run starts, so the extractor ends Stopped before it writes
  // or reports anything.
  Result run = extract(archive(coursewaretest::lessonEntries()), target(), true);
  EXPECT_EQ(run.outcome, ZipExtraction::Outcome::Stopped);
  EXPECT_TRUE(run.errors.empty());
  EXPECT_TRUE(run.progress.empty());
  // Even the target folder stays empty.
  EXPECT_TRUE(treeOf(target()).isEmpty());
}

}  // namespace
