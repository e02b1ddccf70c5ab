// The standalone downloader against the local service: a whole file, a second start while one runs, a
// file that cannot be written, the time-out (its named timer fired by the test), error statuses and a
// redirect, each leaving no file behind.
#include "archivefixture.h"
#include "devservice/server.h"
#include "eventloopwait.h"
#include "messagecapture.h"
#include "qhttpdownload.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using coursewaretest::readFile;
using coursewaretest::writeFile;
using devservice::Response;
using lumtest::MessageCapture;
using lumtest::processEventsUntil;

namespace {

// Each test gets a freshly started local service and its own temporary folder. The folder is
// removed with the fixture, so targets and partial files never carry over between tests.
class HttpDownload : public ::testing::Test {
 protected:
  void SetUp() override { server_.start(); }
  // Joins the service's base address with a path such as "/file.zip"; the path may carry a query,
  // as the signed-address test shows.
  QString url(const char* path) const { return QString::fromStdString(server_.baseUrl()) + path; }
  // The target lies two folders down that nothing creates beforehand, so every passing download
  // also shows those folders get made on the way.
  QString target() const { return dir_.filePath("sub/dir/file.zip"); }

  devservice::Server server_;
  QTemporaryDir dir_;
};

TEST_F(HttpDownload, AWholeFileIsRenamedIntoPlace) {
  // The 100000 bytes are checked twice below: once as the size of the written file and once as the
  // last progress value.
  server_.respond("GET", "/file.zip", Response::text(std::string(100000, 'z'), "application/zip"));
  QHttpDownload download;
  QSignalSpy finished(&download, &QHttpDownload::finishDownload);
  QSignalSpy errors(&download, &QHttpDownload::downloadError);
  QSignalSpy progress(&download, &QHttpDownload::dataProgress);
  ASSERT_TRUE(download.StartDownload(url("/file.zip"), target()));
  // Waits for either signal so a failure ends the wait at once; the counts are then checked one by
  // one.
  ASSERT_TRUE(processEventsUntil([&] { return finished.size() + errors.size() > 0; }));
  EXPECT_EQ(finished.size(), 1);
  EXPECT_EQ(errors.size(), 0);
  EXPECT_EQ(readFile(target()).size(), 100000);
  // A leftover target + ".part" would mean the partial file was not moved into place.
  EXPECT_FALSE(QFileInfo::exists(target() + ".part"));
  ASSERT_FALSE(progress.isEmpty());
  // The first argument of the last progress signal is the byte count, which ends at the full
  // 100000.
  EXPECT_EQ(progress.last()[0].toLongLong(), 100000);
}

TEST_F(HttpDownload, ASignedAddressIsLoggedWithItsSignatureMasked) {
  server_.respond("GET", "/signed.zip", Response::text("zip", "application/zip"));
  QHttpDownload download;
  MessageCapture capture;
  QSignalSpy finished(&download, &QHttpDownload::finishDownload);
  QSignalSpy errors(&download, &QHttpDownload::downloadError);
  // The sign value has 16 characters; the log must keep its first four followed by "****", and the
  // full value must appear in no message.
  ASSERT_TRUE(download.StartDownload(url("/signed.zip?expires=9&sign=0123456789abcdef"), target()));
  ASSERT_TRUE(processEventsUntil([&] { return finished.size() + errors.size() > 0; }));
  EXPECT_EQ(finished.size(), 1);
  // On failure, prints every captured message to show what was logged instead.
  EXPECT_TRUE(MessageCapture::saw("/signed.zip?expires=9&sign=0123****"))
      << MessageCapture::messages().join("\n").toStdString();
  EXPECT_FALSE(MessageCapture::saw("0123456789abcdef"));
}

TEST_F(HttpDownload, ASecondStartWhileOneRunsIsRefused) {
  Response stall;
  // A stalled reply is held by the service until releaseStalls, so the first download is still
  // running when the second start comes.
  stall.stall = true;
  server_.respond("GET", "/stall", stall);
  QHttpDownload download;
  MessageCapture capture;
  ASSERT_TRUE(download.StartDownload(url("/stall"), target()));
  // The refusal is synchronous: StartDownload returns false and logs the lock failure.
  EXPECT_FALSE(download.StartDownload(url("/stall"), dir_.filePath("other.zip")));
  EXPECT_TRUE(MessageCapture::saw("fail to get lock"));
  // Lets the held reply go before the fixture's service and the downloader are destroyed.
  server_.releaseStalls();
}

TEST_F(HttpDownload, AFileThatCannotBeOpenedLeavesTheDownloaderFree) {
  server_.respond("GET", "/file.zip", Response::text("data", "application/zip"));
  // A plain file named "blocker" means "blocker/file.zip" has a file, not a folder, as its parent,
  // so it cannot be opened for writing.
  writeFile(dir_.filePath("blocker"), "x");
  QHttpDownload download;
  MessageCapture capture;
  // The failed open must release the downloader: the next start on the same object has to succeed.
  EXPECT_FALSE(download.StartDownload(url("/file.zip"), dir_.filePath("blocker/file.zip")));
  EXPECT_TRUE(MessageCapture::saw("open file fail"));
  // The spy is made after the failed start, so only the second download's finish is counted.
  QSignalSpy finished(&download, &QHttpDownload::finishDownload);
  ASSERT_TRUE(download.StartDownload(url("/file.zip"), target()));
  ASSERT_TRUE(processEventsUntil([&] { return finished.size() == 1; }));
  EXPECT_EQ(readFile(target()), "data");
}

TEST_F(HttpDownload, TenSecondsWithoutDataIsATimeOutReportedOnce) {
  Response stall;
  stall.stall = true;
  server_.respond("GET", "/stall", stall);
  QHttpDownload download;
  QSignalSpy finished(&download, &QHttpDownload::finishDownload);
  QSignalSpy errors(&download, &QHttpDownload::downloadError);
  ASSERT_TRUE(download.StartDownload(url("/stall"), target()));
  // The time-out timer is found by its object name, so the test can fire it instead of waiting ten
  // real seconds.
  auto* timer = download.findChild<QTimer*>("downloadTimeout");
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), 10000);
  EXPECT_TRUE(timer->isActive());
  EXPECT_TRUE(timer->isSingleShot());
  // The request must reach the service first, so the time-out cuts a transfer that has actually
  // started.
  ASSERT_TRUE(server_.waitForRequests("/stall", 1, std::chrono::seconds(30)));
  // Emits the timer's timeout signal directly, as if ten seconds had passed with no data.
  QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
  // The condition is never true, so this just runs the event loop up to its limit, giving a
  // duplicate error time to appear.
  processEventsUntil([] { return false; }, 100);
  ASSERT_EQ(errors.size(), 1);
  // The time-out is reported with code 4, and neither the target nor its partial file remains.
  EXPECT_EQ(errors[0][0].toInt(), 4);
  EXPECT_EQ(finished.size(), 0);
  EXPECT_FALSE(QFileInfo::exists(target()));
  EXPECT_FALSE(QFileInfo::exists(target() + ".part"));
  server_.releaseStalls();
  // Free again.
  server_.respond("GET", "/file.zip", Response::text("data", "application/zip"));
  // The same object accepts a new start, so the time-out released it.
  ASSERT_TRUE(download.StartDownload(url("/file.zip"), target()));
  ASSERT_TRUE(processEventsUntil([&] { return finished.size() == 1; }));
}

TEST_F(HttpDownload, RepliesOutside2xxAreOneFailureEachAndLeaveNoFile) {
  // A 302 whose Location names a file the service does serve; it must be reported as an error, not
  // followed.
  Response redirect = Response::text("moved", "text/plain", 302);
  redirect.headers = {{"Location", "/file.zip"}};
  server_.respond("GET", "/moved", redirect);
  server_.respond("GET", "/missing", Response::text("not here", "text/plain", 404));
  server_.respond("GET", "/broken", Response::text("oops", "text/plain", 500));
  server_.respond("GET", "/file.zip", Response::text("data", "application/zip"));
  // Each case expects the HTTP status itself as the error code.
  const struct {
    const char* path;
    int code;
  } cases[] = {{"/moved", 302}, {"/missing", 404}, {"/broken", 500}};
  for (const auto& c : cases) {
    // An existing target with older content must come through a failed download unchanged.
    writeFile(target(), "older file");
    QHttpDownload download;
    QSignalSpy finished(&download, &QHttpDownload::finishDownload);
    QSignalSpy errors(&download, &QHttpDownload::downloadError);
    ASSERT_TRUE(download.StartDownload(url(c.path), target()));
    ASSERT_TRUE(processEventsUntil([&] { return errors.size() > 0; })) << c.path;
    // Runs the loop 50 ms more so that a second error or a late finish would be counted.
    processEventsUntil([] { return false; }, 50);
    ASSERT_EQ(errors.size(), 1) << c.path;
    EXPECT_EQ(errors[0][0].toInt(), c.code) << c.path;
    EXPECT_EQ(finished.size(), 0) << c.path;
    EXPECT_EQ(readFile(target()), "older file") << c.path;
    EXPECT_FALSE(QFileInfo::exists(target() + ".part")) << c.path;
  }
  // The redirect target was never requested, so the Location header was not followed.
  EXPECT_TRUE(server_.requests("/file.zip").empty());
}

}  // namespace
