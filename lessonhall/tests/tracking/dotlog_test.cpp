/*
 * Tests the dotLog C-style entry points, which start a shared tracking channel, take events, write
 * batch files into a folder and launch an uploader through the hostagent program. The helpers make
 * fresh batch folders, build start parameters with a unique channel name, and point the log
 * shipper at a test service through the classroom settings file. Only one channel can be started
 * at a time, so every test pairs dotLogInit with dotLogUninit. Several tests load probe libraries
 * that report their command line, working directory or open descriptors into files named by
 * environment variables, which the tests set just before a run and clear after it. Other tests run
 * the real log shipper against devservice::Server, which stands in for the tracking service.
 */
#include "batchfiles.h"
#include "descriptorlisting.h"
#include "devservice/trackingupload.h"
#include "dotlog.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "sysutil.h"
#include "testenvironment.h"
#include "xlogger.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace trackingtest;

namespace {

// Path of a helper program or library built next to the tests.
std::string built(const std::string& name) { return platform::joinPath(lumtest::binaryDir(), name); }

// The static counter gives each call its own folder under the temp home. The trailing '/' matches
// the form the logger stores.
std::string newFolder() {
  static int count = 0;
  std::string folder = platform::joinPath(lumtest::tempHome(), "dotlog-" + std::to_string(++count)) + "/";
  std::filesystem::create_directories(folder);
  return folder;
}

// The name holds the process id and a counter so channels never collide, including across
// processes. A batch holds 50 records, and a one-hour period keeps the timer from firing unless a
// test lowers it.
DotLogInitParams mainParams(const std::string& folder, const std::string& uploader) {
  static int count = 0;
  DotLogInitParams params;
  params.name = L"DotLog-" + std::to_wstring(::getpid()) + L"-" + std::to_wstring(++count);
  params.uploaderPath = sysutil::utf8ToWide(uploader);
  params.uploaderArg = sysutil::utf8ToWide(folder);
  // Any value other than 1 is left to the tests that change it.
  params.flags = 1;
  params.batchSize = 50;
  params.uploadPeriodMs = 3600000;
  return params;
}

// The log shipper reads the service's host from the classroom's settings.
void shipTo(const devservice::Server& server) {
  std::filesystem::create_directories(platform::joinPath(platform::configHome(), "Lumora"));
  // The settings file holds a [General] section whose apphost key is the service's base URL.
  std::ofstream(platform::joinPath(platform::configHome(), "Lumora/dtclass.ini"))
      << "[General]\napphost=" << server.baseUrl() << "\n";
}

size_t batchFileCount(const std::string& folder) {
  size_t count = 0;
  // Counts only files whose names follow the batch naming pattern, so stray or temporary files do
  // not count.
  for (const auto& file : batchFiles(folder)) count += isBatchFileName(file.name) ? 1 : 0;
  return count;
}

TEST(DotLog, AFailedChannelIsReportedAndALaterStartMayTryAgain) {
  // Folder "x" is relative, so the channel cannot open and start reports kDotLogChannelFailed.
  DotLogInitParams bad = mainParams("x", "");
  EXPECT_EQ(dotLogInit(bad), kDotLogChannelFailed);
  // An event without a started channel is refused with 1.
  EXPECT_EQ(dotLogEvent("refused", {}), 1);
  const std::string folder = newFolder();
  EXPECT_EQ(dotLogInit(mainParams(folder, "")), kDotLogStarted);
  // A second start while one is running is refused, and the first channel stays in use.
  EXPECT_EQ(dotLogInit(mainParams(newFolder(), "")), kDotLogAlreadyStarted);
  EXPECT_EQ(dotLogEvent("taken", {}), 0);
  EXPECT_EQ(dotLogUninit(), 0);
  EXPECT_EQ(recordsOf(folder, "6").size(), 1u);  // stopping writes what is pending
  EXPECT_EQ(dotLogEvent("afterStop", {}), 1);
  // After a stop, the next start succeeds again.
  EXPECT_EQ(dotLogInit(mainParams(newFolder(), "")), kDotLogStarted);
  EXPECT_EQ(dotLogUninit(), 0);
}

TEST(DotLog, AMissingUploaderStartsNothingButTheRecordsAreWritten) {
  const std::string folder = newFolder();
  ASSERT_EQ(dotLogInit(mainParams(folder, platform::joinPath(lumtest::tempHome(), "liblogshipper.so"))), 0);
  ASSERT_EQ(dotLogEvent("pending", {}), 0);
  // A path to a file that does not exist makes the run fail with 1. The pending record is still in
  // a batch file, as checked before the stop.
  EXPECT_EQ(dotLogRunUploader(true, 5000), 1);
  EXPECT_EQ(recordsOf(folder, "6").size(), 1u);
  EXPECT_EQ(dotLogUninit(), 0);

  // An empty uploader path is as missing as a path to nothing.
  ASSERT_EQ(dotLogInit(mainParams(newFolder(), "")), 0);
  EXPECT_EQ(dotLogRunUploader(true, 5000), 1);
  EXPECT_EQ(dotLogUninit(), 0);
}

TEST(DotLog, HostagentGetsExactlyTheParameterTextAsOneArgument) {
  // The whole parameter text is one string: "**Entry=EntryPoint**Path=<uploader>**CmdLine=
  // \"<folder>\"", with the folder in quotes after a space.
  EXPECT_EQ(dotLogUploaderParameters(L"/x/liblogshipper.so", L"/y/GlobalLog/"),
            L"**Entry=EntryPoint**Path=/x/liblogshipper.so**CmdLine= \"/y/GlobalLog/\"");

  const std::string folder = newFolder();
  const std::string uploader = built(platform::libraryFileName("entryprobe.dll"));
  const std::string report = platform::joinPath(lumtest::tempHome(), "uploader-report.txt");
  const std::string workDir = newFolder();
  DotLogInitParams params = mainParams(folder, uploader);
  params.workDir = sysutil::utf8ToWide(workDir);
  ::setenv("ENTRYPROBE_REPORT", report.c_str(), 1);
  ASSERT_EQ(dotLogInit(params), 0);
  EXPECT_EQ(dotLogRunUploader(true, 60000), 0);
  ::unsetenv("ENTRYPROBE_REPORT");
  EXPECT_EQ(dotLogUninit(), 0);

  const std::string text = "**Entry=EntryPoint**Path=" + uploader + "**CmdLine= \"" + folder + "\"";
  // The working directory is reported without its trailing '/'.
  std::string expectedWorkDir = workDir.substr(0, workDir.size() - 1);
  // Expected report: the command line the probe received, then hostagent's two arguments (its own
  // path and the whole parameter text as a single argument), then the working directory.
  EXPECT_EQ(readFile(report), "cmdline= \"" + folder + "\"\narg=" + built("hostagent") + "\narg=" + text +
                                  "\ncwd=" + expectedWorkDir + "\n");
}

// hostagent, waited for or not, holds none of the program's descriptors but the standard streams (the
// program's own when waited for, /dev/null when not) by the time it runs the uploader.
TEST(DotLog, HostagentHoldsNoneOfTheProgramsDescriptors) {
  // Opens a file that stays open across exec, so any leak into hostagent would show up in the
  // listing.
  lumtest::HeldAcrossExec held(platform::joinPath(lumtest::tempHome(), "held-by-the-program.txt"));
  ASSERT_TRUE(held.held());
  struct Way {
    const char* name;
    bool wait;
  } ways[] = {{"waited", true}, {"detached", false}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const std::string listing = platform::joinPath(lumtest::tempHome(), std::string("hostagent-") + way.name + ".txt");
    ASSERT_EQ(dotLogInit(mainParams(newFolder(), built(platform::libraryFileName("entryprobe.dll")))), 0);
    ::setenv("ENTRYPROBE_DESCRIPTORS", listing.c_str(), 1);
    EXPECT_EQ(dotLogRunUploader(way.wait, 60000), 0);
    ::unsetenv("ENTRYPROBE_DESCRIPTORS");
    // Detached runs return before the probe writes, so the test waits for the listing file.
    EXPECT_TRUE(eventually([&] { return !readFile(listing).empty(); }));
    // A detached run still going would keep the next case's run from starting (an ended one, even
    // before it is reaped, has no arguments).
    const long hostagent = lumtest::readDescriptorListing(listing).pid;
    // Waits until hostagent has ended, so the next case's run is not blocked by it.
    EXPECT_TRUE(eventually([&] { return platform::processArguments(hostagent).empty(); }));
    EXPECT_EQ(dotLogUninit(), 0);
    std::map<int, std::string> expected = lumtest::detachedStreams();
    // When the run is waited for, the expected targets are this process's own standard streams,
    // read through /proc/self/fd. A failed readlink leaves the target empty.
    if (way.wait) {
      for (auto& [stream, target] : expected) {
        char own[4096] = {};
        const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(stream)).c_str(), own, sizeof own - 1);
        target.assign(own, length > 0 ? static_cast<size_t>(length) : 0);
      }
    }
    // The listing must match exactly: only the standard streams, and no held file.
    EXPECT_EQ(lumtest::readDescriptorListing(listing).descriptors, expected);
  }
}

TEST(DotLog, TheLogShipperRunThroughHostagentEmptiesTheBatchFolder) {
  devservice::Server server;
  auto uploads = devservice::installTrackingUpload(server);
  server.start();
  shipTo(server);

  const std::string folder = newFolder();
  ASSERT_EQ(dotLogInit(mainParams(folder, built(platform::libraryFileName("logshipper.dll")))), 0);
  // The 50th event fills the batch size of 50 and writes exactly one file.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(dotLogEvent("shipped", {{"i", std::to_string(i)}}), 0);
  ASSERT_EQ(batchFileCount(folder), 1u);
  const std::string written = batchFiles(folder).front().text;
  // Three more records stay pending until the run.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(dotLogEvent("pending", {}), 0);

  // The run first writes the pending records as a second file, then ships both, which leaves the
  // folder empty.
  EXPECT_EQ(dotLogRunUploader(true, 60000), 0);
  EXPECT_EQ(batchFileCount(folder), 0u);
  auto batches = uploads->batches();
  ASSERT_EQ(batches.size(), 2u) << uploads->lastRefusal();
  std::set<std::string> texts;
  for (const auto& batch : batches) {
    EXPECT_TRUE(isBatchFileName(batch.fileName)) << batch.fileName;
    texts.insert(batch.text);
  }
  // One shipped batch is the first file's text byte for byte.
  EXPECT_EQ(texts.count(written), 1u);

  // What the service refuses stays for the next run.
  server.respond("POST", devservice::kTrackingBatchPath, devservice::Response::json(R"({"errNo":5})"));
  ASSERT_EQ(dotLogEvent("refused", {}), 0);
  EXPECT_EQ(dotLogRunUploader(true, 60000), 0);
  EXPECT_EQ(batchFileCount(folder), 1u);
  EXPECT_EQ(dotLogUninit(), 0);
}

// A usage event of a courseware page may carry control bytes; the batch holding it is taken whole.
TEST(DotLog, ABatchWithControlBytesIsTakenWholeByTheService) {
  devservice::Server server;
  auto uploads = devservice::installTrackingUpload(server);
  server.start();
  shipTo(server);

  const std::string folder = newFolder();
  ASSERT_EQ(dotLogInit(mainParams(folder, built(platform::libraryFileName("logshipper.dll")))), 0);
  // The string is built with an explicit length of 7 so each control byte, "\x0B" included, stays
  // a single character.
  const std::string bytes("a\x01" "b\x0B" "c\x1F" "d", 7);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(dotLogEvent("usage", {{"i", std::to_string(i)}, {"v", bytes}}), 0);
  EXPECT_EQ(dotLogRunUploader(true, 60000), 0);
  EXPECT_EQ(dotLogUninit(), 0);

  EXPECT_EQ(batchFileCount(folder), 0u);
  auto batches = uploads->batches();
  ASSERT_EQ(batches.size(), 1u) << uploads->lastRefusal();
  Poco::JSON::Parser parser;
  // The shipped batch must parse as JSON, and each record must give back the control bytes
  // unchanged.
  const auto records =
      parser.parse(batches.front().text).extract<Poco::JSON::Object::Ptr>()->getArray("extData");
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 3u);
  for (unsigned i = 0; i < 3; ++i) {
    EXPECT_EQ(contentValue(records->get(i), "i"), std::to_string(i));
    EXPECT_EQ(contentValue(records->get(i), "v"), bytes);
  }
}

// The timer's periods come faster than the service takes a batch: the run still busy is not started
// again, so the batch file is sent once.
TEST(DotLog, AnUploaderRunStillBusyIsNotStartedAgain) {
  devservice::Server server;
  auto uploads = devservice::installTrackingUpload(server);
  // Each batch takes 1.5 s to be accepted, far longer than the 100 ms period. A batch that fails
  // checkBatchUpload gets 400 and is not stored.
  server.route("POST", devservice::kTrackingBatchPath, [uploads](const devservice::Request& request) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    devservice::TrackingBatch batch;
    const std::string why = devservice::checkBatchUpload(request, batch);
    if (!why.empty()) return devservice::Response::json(R"({"errNo":1})", 400);
    uploads->add(batch);
    return devservice::Response::json(R"({"errNo":0})");
  });
  server.start();
  shipTo(server);

  const std::string folder = newFolder();
  DotLogInitParams params = mainParams(folder, built(platform::libraryFileName("logshipper.dll")));
  params.uploadPeriodMs = 100;
  ASSERT_EQ(dotLogInit(params), 0);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(dotLogEvent("once", {{"i", std::to_string(i)}}), 0);
  ASSERT_EQ(batchFileCount(folder), 1u);
  // Waits until the file is gone and the service has stored it.
  ASSERT_TRUE(eventually([&] { return batchFileCount(folder) == 0 && !uploads->batches().empty(); }));
  // Periods keep coming after the file is gone; none may have sent it a second time meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  EXPECT_EQ(dotLogUninit(), 0);
  // Exactly one batch means no timer period started a second run while the first was busy.
  EXPECT_EQ(uploads->batches().size(), 1u);
}

TEST(DotLog, TheUploaderTimerFlushesEachPeriod) {
  const std::string folder = newFolder();
  DotLogInitParams params = mainParams(folder, "");
  // With no uploader the timer still writes pending records to a file each period; no explicit
  // flush is called here.
  params.uploadPeriodMs = 50;
  ASSERT_EQ(dotLogInit(params), 0);
  ASSERT_EQ(dotLogEvent("ticked", {}), 0);
  EXPECT_TRUE(eventually([&] { return recordsOf(folder, "6").size() == 1; }));
  EXPECT_EQ(dotLogUninit(), 0);
}

TEST(DotLog, ASecondaryLoggerStartsNoUploader) {
  DotLogInitParams params = mainParams(newFolder(), built(platform::libraryFileName("entryprobe.dll")));
  // With flags cleared, the run returns 0 but never loads the probe, so no report file appears.
  params.flags = 0;
  const std::string report = platform::joinPath(lumtest::tempHome(), "secondary-report.txt");
  ::setenv("ENTRYPROBE_REPORT", report.c_str(), 1);
  ASSERT_EQ(dotLogInit(params), 0);
  EXPECT_EQ(dotLogRunUploader(true, 60000), 0);
  ::unsetenv("ENTRYPROBE_REPORT");
  EXPECT_EQ(dotLogUninit(), 0);
  EXPECT_FALSE(std::filesystem::exists(report));
}

TEST(DotLog, TheSessionFileLivesFromStartToStop) {
  std::filesystem::create_directories(platform::dataHome() + "/Lumora");
  const std::string sessionFile = platform::dataHome() + "/Lumora/sessionID";
  EXPECT_EQ(xLogger::sessionFilePath(), sessionFile);
  const std::string folder = newFolder();
  // Turns on the session options that are process-wide; they are switched off at the end so later
  // tests do not write session files.
  dotLogSetAppSession(true, "http://host/page");
  dotLogSetSessionCheck(true);
  ASSERT_EQ(dotLogInit(mainParams(folder, "")), 0);
  // Start writes the session id into the file, and stop deletes it.
  const std::string id = readFile(sessionFile);
  EXPECT_FALSE(id.empty());
  ASSERT_EQ(dotLogEvent("during", {}), 0);
  EXPECT_EQ(dotLogUninit(), 0);
  EXPECT_FALSE(std::filesystem::exists(sessionFile));
  dotLogSetAppSession(false, "");
  dotLogSetSessionCheck(false);

  auto records = recordsOf(folder, "6");
  // Start and stop add the appStart and appEnd records around the caller's event, and all three
  // carry the same sid.
  ASSERT_EQ(records.size(), 3u);
  const char* names[] = {"appStart", "during", "appEnd"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(contentValue(records[i], "DotName"), names[i]);
    auto common = records[i].extract<Poco::JSON::Object::Ptr>()->getObject("CommonParam");
    EXPECT_EQ(common->getValue<std::string>("sid"), id);
  }
}

TEST(DotLogAtExit, RecordsStillPendingAreWrittenWhenTheProgramEnds) {
  const std::string folder = newFolder();
  const std::string channel = "Exit-" + std::to_string(::getpid());
  // The child logs three pending records and then exits without a stop. The records must still
  // reach the folder, and the child must exit with code 0 and no signal.
  platform::RunResult result =
      platform::runProcess(built("tracking_child"), {"exit-pending", channel, folder, "3"}, 60000);
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.signal, 0);
  auto records = recordsOf(folder, "6");
  ASSERT_EQ(records.size(), 3u);
  // Records are written in logging order, so the third one has i = "2".
  EXPECT_EQ(contentValue(records[2], "i"), "2");
}

}  // namespace
