// Downloads and uploads through StartDownload and StartUpload against the local service: the task events'
// exact texts, the files, stopping, and the calls that start nothing.
#include "devservice/server.h"
#include "httpagent/httpagent.h"
#include "recordingcaller.h"
#include "testenvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using devservice::Response;
using devservice::Server;
namespace fs = std::filesystem;

namespace {

// Handler ids the factory items below register and the tests pass to StartDownload and
// StartUpload; an id paired with the wrong kind of call is one of the calls that start nothing.
constexpr int kDownloadId = 100;
constexpr int kUploadId = 200;
constexpr int kPostId = 0;

// Each item pairs an id and a name with a CountedHandler-wrapped class, so every handler the core
// builds raises liveHandlers and lowers it when freed; the name also heads the handler's log
// lines, as in "LUM_HTTP_ID_UPLOAD upload options parse json error".
const LumHandlerFactoryItem<CountedHandler<LumHttpDownloadHandler>> downloadItem(kDownloadId, "LUM_HTTP_ID_DOWNLOAD");
const LumHandlerFactoryItem<CountedHandler<LumHttpUploadHandler>> uploadItem(kUploadId, "LUM_HTTP_ID_UPLOAD");
const LumHandlerFactoryItem<CountedHandler<LumHttpPostHandler>> postItem(kPostId, "LUM_HTTP_ID_SIMPLE_REQUEST");

// Reads the whole file in binary mode, so bytes compare exactly with the served body; a missing
// file reads as an empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Task events are compared as whole texts in the core's layout: two-space indent, " : " separators
// and keys in alphabetical order; started(7) is {\n  "event" : "started",\n  "taskId" : 7\n}.
std::string started(int task) {
  return "{\n  \"event\" : \"started\",\n  \"taskId\" : " + std::to_string(task) + "\n}";
}

std::string finished(int task) {
  return "{\n  \"event\" : \"finished\",\n  \"taskId\" : " + std::to_string(task) + "\n}";
}

// errMsg goes in unescaped, so only messages without quotes or backslashes compare; failed(3, 404,
// "Not Found") puts errMsg, errNo, event and taskId in that order.
std::string failed(int task, int errNo, const std::string& errMsg) {
  return "{\n  \"errMsg\" : \"" + errMsg + "\",\n  \"errNo\" : " + std::to_string(errNo) +
         ",\n  \"event\" : \"failed\",\n  \"taskId\" : " + std::to_string(task) + "\n}";
}

// The percentage is passed as text because the core writes fractions as they are, such as 12.5.
std::string downloadProgress(int task, const std::string& percent) {
  return "{\n  \"event\" : \"progress\",\n  \"progress\" : " + percent + ",\n  \"taskId\" : " + std::to_string(task) + "\n}";
}

// Upload progress carries byte counts, sent and total, rather than a percentage.
std::string uploadProgress(int task, int64_t sent, int64_t total) {
  return "{\n  \"event\" : \"progress\",\n  \"sent\" : " + std::to_string(sent) + ",\n  \"taskId\" : " +
         std::to_string(task) + ",\n  \"total\" : " + std::to_string(total) + "\n}";
}

// A download handler whose callbacks a test drives itself.
class DrivenDownloadHandler : public LumHttpDownloadHandler {
 public:
  // Built directly and given the caller with setEvent, so a test can call onProgress and read the
  // answer at once, with no transfer and no counted handler.
  DrivenDownloadHandler(IXHttpNetworkEvent* event) : LumHttpDownloadHandler(kDownloadId, "D") { setEvent(event); }
};

// Each test gets a fresh local server and a folder under the temporary home named after the test.
class HttpAgentTransfers : public ::testing::Test {
 protected:
  void SetUp() override {
    // A handler left alive by an earlier test would spoil every count here, so the test stops at
    // once.
    ASSERT_EQ(liveHandlers(), 0);
    // The folder is not created here; the upload test makes it itself before writing its file.
    folder_ = fs::path(lumtest::tempHome()) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override { EXPECT_TRUE(waitUntilHandlersFreed()); }

  // Waits for a task's final event and returns every answer of the task.
  std::vector<RecordingCaller::Answer> finish(RecordingCaller& caller) {
    // The prefix "event" : "f matches both finished and failed, while started and progress never
    // match it; waiting for the handler to be freed then makes sure no later answer is missed.
    EXPECT_TRUE(caller.waitForAnswerContaining("\"event\" : \"f"));  // finished or failed
    EXPECT_TRUE(waitUntilHandlersFreed());
    return caller.answers();
  }

  Server server_;
  fs::path folder_;
};

// 300000 bytes served in 50000-byte chunks arrive in pieces, so progress is reported between start
// and finish.
TEST_F(HttpAgentTransfers, ADownloadReportsStartProgressAndFinish) {
  Response file;
  file.contentType = "application/zip";
  file.generatedBytes = 300000;
  file.chunkSize = 50000;
  server_.respond("GET", "/course.zip", file);
  server_.start();

  RecordingCaller caller;
  int task = StartDownload(&caller, kDownloadId, server_.baseUrl() + "/course.zip", folder_.string(), "course.zip",
                           "{}");
  ASSERT_GT(task, 0);
  auto answers = finish(caller);
  // At least started, one progress and finished.
  ASSERT_GE(answers.size(), 3u);
  for (const auto& answer : answers) {
    EXPECT_EQ(answer.handlerId, kDownloadId);
    EXPECT_EQ(answer.errNo, 0);
  }
  EXPECT_EQ(answers.front().data, started(task));
  EXPECT_EQ(answers.back().data, finished(task));
  // The last progress just before finished always reads 100.
  EXPECT_EQ(answers[answers.size() - 2].data, downloadProgress(task, "100"));
  for (size_t i = 1; i + 1 < answers.size(); ++i) {
    // rfind with position 0 only checks that the text starts with the progress prefix.
    EXPECT_EQ(answers[i].data.rfind("{\n  \"event\" : \"progress\",\n  \"progress\" : ", 0), 0u) << answers[i].data;
  }
  EXPECT_EQ(readFile(folder_ / "course.zip"), devservice::generatedBody(300000));
  // Exactly one entry in the folder: the finished file, with no partial file left beside it.
  EXPECT_EQ(fs::directory_iterator(folder_) != fs::directory_iterator(), true);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);  // no partial file
}

TEST_F(HttpAgentTransfers, AFailedDownloadReportsTheResult) {
  // A 404 reply becomes a failed event carrying the status code and its reason phrase.
  server_.respond("GET", "/gone", Response::text("gone", "text/plain", 404));
  server_.start();
  RecordingCaller caller;
  int task = StartDownload(&caller, kDownloadId, server_.baseUrl() + "/gone", folder_.string(), "gone.zip", "{}");
  auto answers = finish(caller);
  // Only two answers: a refused download reports no progress.
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].data, started(task));
  EXPECT_EQ(answers[1].data, failed(task, 404, "Not Found"));
  EXPECT_FALSE(fs::exists(folder_ / "gone.zip"));
}

TEST_F(HttpAgentTransfers, AStoppedDownloadLeavesNoFile) {
  Response slow;
  slow.contentType = "application/octet-stream";
  // 8 MiB in 16 KiB chunks is 512 chunks; at 20 ms each that is about 10 seconds, so the download
  // is still running when it is stopped.
  slow.generatedBytes = 8 * 1024 * 1024;
  slow.chunkSize = 16 * 1024;
  slow.chunkDelayMs = 20;
  server_.respond("GET", "/slow", slow);
  server_.start();

  RecordingCaller caller;
  int task = StartDownload(&caller, kDownloadId, server_.baseUrl() + "/slow", folder_.string(), "slow.bin", "{}");
  // Waiting for the first progress makes sure bytes are flowing before the stop.
  ASSERT_TRUE(caller.waitForAnswerContaining("\"progress\""));
  EXPECT_EQ(StopDownload(task), 0);
  auto answers = finish(caller);
  // A stop ends as failed with XHttpErrorCancelled and "Cancelled", not as finished.
  EXPECT_EQ(answers.back().data, failed(task, XHttpErrorCancelled, "Cancelled"));
  // The folder is empty: the partial file is removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 0);
  EXPECT_EQ(StopDownload(task), -1);  // the launcher stops finished tasks too: harmless
}

TEST_F(HttpAgentTransfers, DownloadPercentages) {
  struct Case {
    int64_t received;
    int64_t total;
    std::string percent;
  };
  // A total of 0 (unknown) always gives "0"; received beyond total is held at "100"; 1 of 8 gives
  // "12.5".
  const Case cases[] = {
      {0, 0, "0"},         // total not known
      {500, 0, "0"},
      {150, 100, "100"},   // beyond the total
      {50, 200, "25"},
      {1, 8, "12.5"},
      {0, 100, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    RecordingCaller caller;
    DrivenDownloadHandler handler(&caller);
    // Task id 9 is arbitrary: the event simply echoes it.
    handler.onProgress(9, c.received, c.total);
    ASSERT_EQ(caller.answers().size(), 1u);
    EXPECT_EQ(caller.answers()[0].data, downloadProgress(9, c.percent));
  }
}

TEST_F(HttpAgentTransfers, AnUploadArrivesWholeAndReportsItsBytes) {
  // The service answers a plain success reply for the upload.
  server_.respond("POST", "/upload", Response::json(R"({"errNo":0})"));
  server_.start();
  const std::string content = devservice::generatedBody(200000);
  fs::create_directories(folder_);
  // A 200000-byte file to upload; the upload reads it from disk.
  std::ofstream(folder_ / "log.zip", std::ios::binary) << content;

  RecordingCaller caller;
  int task = StartUpload(&caller, kUploadId, server_.baseUrl() + "/upload", (folder_ / "log.zip").string(),
                         R"({"cookie":{"s":"v"},"header":"{\"H\":1}"})");
  ASSERT_GT(task, 0);
  auto answers = finish(caller);
  ASSERT_GE(answers.size(), 3u);
  EXPECT_EQ(answers.front().data, started(task));
  // The last progress has sent equal to total, 200000 of 200000.
  EXPECT_EQ(answers[answers.size() - 2].data, uploadProgress(task, 200000, 200000));
  EXPECT_EQ(answers.back().data, finished(task));

  auto seen = server_.requests("/upload");
  ASSERT_EQ(seen.size(), 1u);
  // One multipart part, named after the file and holding its bytes unchanged.
  ASSERT_EQ(seen[0].parts.size(), 1u);
  EXPECT_EQ(seen[0].parts[0].fileName, "log.zip");
  EXPECT_EQ(seen[0].parts[0].content, content);
  EXPECT_EQ(seen[0].cookie("s"), "v");
  EXPECT_EQ(seen[0].header("H"), "1");
}

TEST_F(HttpAgentTransfers, AFailedUploadReportsTheResult) {
  server_.respond("POST", "/upload", Response::json("{}"));
  server_.start();
  RecordingCaller caller;
  // The file does not exist, so the task fails before any request is made.
  int task = StartUpload(&caller, kUploadId, server_.baseUrl() + "/upload", (folder_ / "missing.zip").string(), "{}");
  auto answers = finish(caller);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].data, started(task));
  // errMsg starts with "Cannot read " and errNo is 6; the rest of the message is not fixed by the
  // test.
  EXPECT_EQ(answers[1].data.rfind("{\n  \"errMsg\" : \"Cannot read ", 0), 0u) << answers[1].data;
  EXPECT_NE(answers[1].data.find("\"errNo\" : 6,\n  \"event\" : \"failed\""), std::string::npos) << answers[1].data;
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(HttpAgentTransfers, CallsThatStartNothing) {
  // Every path is answered, so any request that went out would be recorded; the empty request list
  // at the end proves none did.
  server_.routePrefix("", "/", [](const devservice::Request&) { return Response::json("{}"); });
  server_.start();
  const std::string url = server_.baseUrl() + "/f";
  RecordingCaller caller;
  struct Case {
    std::string name;
    int task;
  };
  // Each call returns task 0: no caller, an unknown id, a request or download id for the wrong
  // call, or options that are not usable.
  const Case cases[] = {
      {"download without a caller", StartDownload(nullptr, kDownloadId, url, folder_.string(), "f", "{}")},
      {"upload without a caller", StartUpload(nullptr, kUploadId, url, "/etc/hostname", "{}")},
      {"download with an unknown id", StartDownload(&caller, 4321, url, folder_.string(), "f", "{}")},
      {"download with a request id", StartDownload(&caller, kPostId, url, folder_.string(), "f", "{}")},
      {"upload with a download id", StartUpload(&caller, kDownloadId, url, "/etc/hostname", "{}")},
      {"upload options not an object", StartUpload(&caller, kUploadId, url, "/etc/hostname", "[1]")},
      {"upload cookie not an object", StartUpload(&caller, kUploadId, url, "/etc/hostname", R"({"cookie":3})")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.task, 0);
  }
  // Handlers built and then refused are freed within the call, so the count is already zero here.
  EXPECT_EQ(liveHandlers(), 0);  // every handler that was not sent is freed at once
  EXPECT_TRUE(caller.answers().empty());
  // Only two log lines reach this caller, both at level 0 under the upload handler's name; the
  // other refusals log nothing to it.
  EXPECT_EQ(caller.logs(), (std::vector<std::string>{"0|LUM_HTTP_ID_UPLOAD upload options parse json error",
                                                     "0|LUM_HTTP_ID_UPLOAD upload options parse json error"}));
  EXPECT_TRUE(server_.requests().empty());
  // Stopping a task id that was never started returns -1.
  EXPECT_EQ(StopUpload(987654), -1);
}

}  // namespace
