// Downloads and uploads through the network core against the local service: the bytes, the files left
// behind, progress, and stopping.
#include "devservice/server.h"
#include "devservice/tricklingend.h"
#include "localauthority.h"
#include "netkernel/netkernel.h"
#include "recordingevent.h"
#include "testenvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

using devservice::Response;
using devservice::Server;
namespace fs = std::filesystem;

namespace {

// Reads the whole file in binary mode, so the bytes compare exactly with a served body.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Creates any missing parent folders first. The default open mode truncates, so a longer earlier
// file leaves no tail behind.
void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every file in a folder, by name.
std::vector<std::string> filesIn(const fs::path& folder) {
  std::vector<std::string> names;
  // With the error_code overload, a folder that does not exist yields an empty list instead of
  // throwing. Tests rely on this to check that nothing was written.
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) names.push_back(entry.path().filename().string());
  // Sorted so that comparisons do not depend on the order the directory yields its entries.
  std::sort(names.begin(), names.end());
  return names;
}

// The server generates the body. Tests compare the saved file against devservice::generatedBody of
// the same size. The chunked flag chooses between chunked framing and a length-framed reply, which
// decides whether progress can report a total.
Response largeFile(uint64_t size, bool chunked) {
  Response response;
  response.contentType = "application/zip";
  response.generatedBytes = size;
  response.chunked = chunked;
  response.chunkSize = 64 * 1024;
  return response;
}

class NetKernelTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own folder, named after the test, under the temporary home, so files left
    // by one test never show up in another's listing.
    folder_ = fs::path(lumtest::tempHome()) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  // Returns the record the event fills in together with the task id. An id above 0 means the
  // network accepted the download.
  std::pair<std::shared_ptr<TaskRecord>, int> download(const std::string& path, const std::string& fileName,
                                                        const fs::path& folder) {
    XHttpDownloadParam param;
    param.url = server_.baseUrl() + path;
    param.saveDir = folder.string();
    param.fileName = fileName;
    auto [record, event] = recordedEvent();
    int task = GetAsyncHttpNetwork()->download(param, event);
    EXPECT_GT(task, 0);
    return {record, task};
  }

  // waitDeleted returns once the network has released the event. The record must then have seen
  // exactly one final callback, and every callback must carry the id the download returned.
  std::shared_ptr<TaskRecord> downloadAndWait(const std::string& path, const std::string& fileName) {
    auto [record, task] = download(path, fileName, folder_);
    EXPECT_TRUE(record->waitDeleted());
    EXPECT_EQ(record->finals, 1);
    for (int id : record->taskIds) EXPECT_EQ(id, task);
    return record;
  }

  // Each test registers its routes before calling start.
  Server server_;
  fs::path folder_;
};

TEST_F(NetKernelTransfer, ADownloadSavesTheServedBytesWithProgress) {
  // The extra 17 bytes make the size a non-multiple of the 64 KB chunks, so the last chunk is a
  // short one.
  const uint64_t size = 3 * 1024 * 1024 + 17;
  server_.respond("GET", "/course.zip", largeFile(size, false));
  server_.start();

  auto record = downloadAndWait("/course.zip", "course.zip");
  ASSERT_EQ(record->final, TaskRecord::Final::Download);
  EXPECT_TRUE(record->download.success) << record->download.errMsg;
  EXPECT_EQ(record->download.errNo, 0);
  EXPECT_EQ(record->download.statusCode, 200);
  EXPECT_EQ(record->download.bytes, static_cast<int64_t>(size));
  EXPECT_EQ(record->download.filePath, (folder_ / "course.zip").string());
  EXPECT_EQ(readFile(folder_ / "course.zip"), devservice::generatedBody(size));
  // The saved file must be the only entry, so no partial or temporary file is left next to it.
  EXPECT_EQ(filesIn(folder_), std::vector<std::string>{"course.zip"});

  EXPECT_EQ(record->calls.front(), "downloadStart");
  EXPECT_EQ(record->calls.back(), "downloadFinished");
  ASSERT_GE(record->progress.size(), 2u);
  EXPECT_LE(record->progress.size(), 101u);  // one per percent at most
  // Progress must strictly rise, carry the full size as its total at every step, and end exactly
  // at the size.
  for (size_t i = 1; i < record->progress.size(); ++i) {
    EXPECT_GT(record->progress[i].first, record->progress[i - 1].first);
  }
  for (const auto& step : record->progress) EXPECT_EQ(step.second, static_cast<int64_t>(size));
  EXPECT_EQ(record->progress.back().first, static_cast<int64_t>(size));
}

TEST_F(NetKernelTransfer, AChunkedDownloadHasNoTotal) {
  const uint64_t size = 2 * 1024 * 1024 + 5;
  server_.respond("GET", "/chunked.bin", largeFile(size, true));
  server_.start();
  auto record = downloadAndWait("/chunked.bin", "chunked.bin");
  EXPECT_TRUE(record->download.success) << record->download.errMsg;
  EXPECT_EQ(readFile(folder_ / "chunked.bin"), devservice::generatedBody(size));
  ASSERT_FALSE(record->progress.empty());
  // A chunked reply announces no length, so every progress step reports a total of 0 while the
  // count still reaches the full size.
  for (const auto& step : record->progress) EXPECT_EQ(step.second, 0);
  EXPECT_EQ(record->progress.back().first, static_cast<int64_t>(size));
}

TEST_F(NetKernelTransfer, ASuccessfulDownloadReplacesTheFile) {
  server_.respond("GET", "/new", Response::text("new content"));
  server_.start();
  // The old content is longer than the new, so a file that was overwritten in place without
  // truncation would fail the comparison.
  writeFile(folder_ / "file.txt", "old content that is longer");
  auto record = downloadAndWait("/new", "file.txt");
  EXPECT_TRUE(record->download.success);
  EXPECT_EQ(readFile(folder_ / "file.txt"), "new content");
}

TEST_F(NetKernelTransfer, AFailedDownloadLeavesNoFileBehind) {
  Response cut = largeFile(500000, false);
  // The connection drops after 200000 of the 500000 bytes, once with length framing and once with
  // chunked framing.
  cut.dropAfterBytes = 200000;
  server_.respond("GET", "/cut", cut);
  Response cutChunks = largeFile(500000, true);
  cutChunks.dropAfterBytes = 200000;
  server_.respond("GET", "/cutchunks", cutChunks);
  server_.respond("GET", "/missing", Response::text("no", "text/plain", 404));
  server_.start();

  struct Case {
    std::string path;
    int errNo;
    std::string errMsg;
  };
  const Case cases[] = {
      {"/missing", 404, "Not Found"},
      {"/cut", XHttpErrorConnectionLost, ""},
      {"/cutchunks", XHttpErrorConnectionLost, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The file is rewritten before each case, so every case shows on its own that a failed
    // download leaves an existing file untouched and adds nothing beside it.
    writeFile(folder_ / "kept.bin", "earlier file");
    auto record = downloadAndWait(c.path, "kept.bin");
    EXPECT_FALSE(record->download.success);
    EXPECT_EQ(record->download.errNo, c.errNo);
    if (!c.errMsg.empty()) {
      EXPECT_EQ(record->download.errMsg, c.errMsg);
    }
    EXPECT_EQ(readFile(folder_ / "kept.bin"), "earlier file");
    EXPECT_EQ(filesIn(folder_), std::vector<std::string>{"kept.bin"});
  }
}

// Downloads and uploads read their replies' bodies as requests do: a header that frames no body the core
// reads is a malformed reply (7), whose text shows the field, and a status reason, with "?" for each
// control character. Before, each of these replies passed as a whole one (the download saved the
// framing's bytes), a list of lengths as their digits together, and the reason came as sent.
TEST_F(NetKernelTransfer, ATransferWhoseReplyTheCoreCannotFrameFailsMalformed) {
  const auto framed = [](std::vector<std::pair<std::string, std::string>> fields, const std::string& body) {
    Response response = Response::text(body, "application/octet-stream");
    response.headers = std::move(fields);
    // Without close-delimiting, the server's own framing would sit alongside the fields under
    // test.
    response.closeDelimited = true;  // the fields above say what frames the body
    return response;
  };
  const std::string chunkedHello = "5\r\nhello\r\n0\r\n\r\n";
  Response reason = Response::text("", "text/plain", 500);
  // The reason holds an escape byte and a bell. Each becomes "?" in the expected message
  // "Bad?[2J?".
  reason.reason = "Bad\x1b[2J\x07";
  const struct {
    const char* path;
    Response response;
    int errNo;
    std::string errMsg;
  } cases[] = {
      {"/gzip-chunked", framed({{"Transfer-Encoding", "gzip, chunked"}}, chunkedHello), XHttpErrorProtocol,
       "Unsupported Transfer-Encoding: gzip, chunked"},
      {"/two-fields", framed({{"Transfer-Encoding", "gzip"}, {"Transfer-Encoding", "chunked"}}, chunkedHello),
       XHttpErrorProtocol, "Unsupported Transfer-Encoding: gzip, chunked"},
      {"/gzip-length", framed({{"Transfer-Encoding", "gzip"}, {"Content-Length", "5"}}, "hello"), XHttpErrorProtocol,
       "Unsupported Transfer-Encoding: gzip"},
      {"/length-list", framed({{"Content-Length", "5,5"}}, "hello"), XHttpErrorProtocol,
       "Invalid Content-Length: 5,5"},
      {"/reason", reason, 500, "Bad?[2J?"},
  };
  // An empty method lets one route answer both the download's GET and the upload's request.
  for (const auto& c : cases) server_.respond("", c.path, c.response);
  server_.start();
  writeFile(folder_ / "upload.bin", "data");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto downloaded = downloadAndWait(c.path, "file.bin");
    EXPECT_FALSE(downloaded->download.success);
    EXPECT_EQ(downloaded->download.errNo, c.errNo);
    EXPECT_EQ(downloaded->download.errMsg, c.errMsg);
    // upload.bin must stay the only entry, so a failed download created no file.
    EXPECT_EQ(filesIn(folder_), std::vector<std::string>{"upload.bin"});

    XHttpUploadParam param;
    param.url = server_.baseUrl() + c.path;
    param.filePath = (folder_ / "upload.bin").string();
    auto [uploaded, event] = recordedEvent();
    GetAsyncHttpNetwork()->upload(param, event);
    ASSERT_TRUE(uploaded->waitDeleted());
    EXPECT_FALSE(uploaded->upload.success) << uploaded->upload.response;
    EXPECT_EQ(uploaded->upload.errNo, c.errNo);
    EXPECT_EQ(uploaded->upload.errMsg, c.errMsg);
  }
}

TEST_F(NetKernelTransfer, DownloadFoldersAndNames) {
  server_.respond("GET", "/a", Response::text("a"));
  server_.start();
  // A missing folder is made.
  auto nested = download("/a", "a.txt", folder_ / "deep" / "er");
  ASSERT_TRUE(nested.first->waitDeleted());
  EXPECT_TRUE(nested.first->download.success);
  EXPECT_EQ(readFile(folder_ / "deep" / "er" / "a.txt"), "a");

  // Empty, "." and ".." name no file in the folder and fail with XHttpErrorFile.
  for (const std::string name : {"", ".", ".."}) {
    SCOPED_TRACE("name '" + name + "'");
    auto record = downloadAndWait("/a", name);
    EXPECT_FALSE(record->download.success);
    EXPECT_EQ(record->download.errNo, XHttpErrorFile);
  }
  // Only the nested download reached the server, so the refused names were rejected before any
  // request was made.
  EXPECT_EQ(server_.requests("/a").size(), 1u);
}

TEST_F(NetKernelTransfer, NamesThatLeaveTheSaveFolderAreRefusedBeforeAnythingIsWritten) {
  server_.respond("GET", "/a", Response::text("a"));
  server_.start();
  const fs::path save = folder_ / "save" / "here";
  fs::create_directories(save);

  struct Case {
    std::string fileName;
    std::string partialSuffix;
  };
  // Each case either names a file outside the save folder, through a parent step, a subfolder, an
  // absolute path or a backslash separator, or gives a partial suffix that would climb out of it.
  const Case cases[] = {
      {"../x.txt", ""},
      {"../../x.txt", ""},
      {"sub/x.txt", ""},
      {(folder_ / "absolute.txt").string(), ""},
      {"/", ""},
      {"..\\x.txt", ""},
      {"sub\\x.txt", ""},
      {"x.txt", "/../../escaped"},
      {"x.txt", "\\..\\escaped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("name '" + c.fileName + "' suffix '" + c.partialSuffix + "'");
    XHttpDownloadParam param;
    param.url = server_.baseUrl() + "/a";
    param.saveDir = save.string();
    param.fileName = c.fileName;
    param.partialSuffix = c.partialSuffix;
    auto [record, event] = recordedEvent();
    ASSERT_GT(GetAsyncHttpNetwork()->download(param, event), 0);
    ASSERT_TRUE(record->waitDeleted());
    EXPECT_FALSE(record->download.success);
    EXPECT_EQ(record->download.errNo, XHttpErrorFile);
  }
  // No request was made and no file was written anywhere under the test's folder.
  EXPECT_TRUE(server_.requests("/a").empty());
  std::vector<std::string> written;
  for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
    if (!entry.is_directory()) written.push_back(entry.path().string());
  }
  // gtest streams the message only when the check fails, so front() is called only when the list
  // is non-empty.
  EXPECT_TRUE(written.empty()) << written.front();
}

TEST_F(NetKernelTransfer, AStoppedDownloadEndsCancelledWithoutItsFile) {
  Response slow = largeFile(4 * 1024 * 1024, false);
  // 4 MB in 16 KB chunks is 256 chunks. At 20 ms each, the download takes about 5 s, which leaves
  // ample time to stop it after its first progress.
  slow.chunkSize = 16 * 1024;
  slow.chunkDelayMs = 20;
  server_.respond("GET", "/slow", slow);
  server_.start();

  auto [record, task] = download("/slow", "slow.bin", folder_);
  ASSERT_TRUE(record->waitForCall("progress"));
  EXPECT_EQ(GetAsyncHttpNetwork()->stop(task), 0);
  ASSERT_TRUE(record->waitDeleted());
  EXPECT_EQ(record->finals, 1);
  EXPECT_FALSE(record->download.success);
  EXPECT_EQ(record->download.errNo, XHttpErrorCancelled);
  EXPECT_EQ(record->download.errMsg, "Cancelled");
  EXPECT_TRUE(filesIn(folder_).empty());
  // Once the task has ended, stop reports -1, just as it does for an id that was never issued.
  EXPECT_EQ(GetAsyncHttpNetwork()->stop(task), -1);  // already ended
  EXPECT_EQ(GetAsyncHttpNetwork()->stop(999999999), -1);
}

// A download whose TLS handshake (a first record announced 16 KB long, then a byte at a time) or reply
// header (a header line that never ends) trickles, each byte well within every time-out, ends as a silent
// server's does: the handshake within the connect time-out, the header within the receive time-out, each
// as a whole. Before, either held the download for as long as the server sent (the case's wait for its
// end ran out). Its body may still come as slowly as it likes (see the whole-request limit's case).
TEST_F(NetKernelTransfer, ADownloadWhoseHandshakeOrHeaderTricklesEndsWithinItsTimeOut) {
  const struct {
    const char* name;
    devservice::TricklingEnd::Script script;
    const char* scheme;
  } cases[] = {
      {"the handshake", {std::string("\x16\x03\x03\x40\x00", 5), "\x01", std::chrono::milliseconds(100), false},
       "https"},
      {"the header", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\nX-Slow: ", "a"}, "http"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    devservice::TricklingEnd end(c.script);
    XHttpDownloadParam param;
    param.url = std::string(c.scheme) + "://127.0.0.1:" + std::to_string(end.port()) + "/file.zip";
    param.saveDir = folder_.string();
    param.fileName = "file.zip";
    // Both time-outs are 1000 ms. The 8000 ms bound allows for the network's own slack while still
    // catching a download that waits on the trickle.
    param.options.connectTimeoutMs = 1000;
    param.options.receiveTimeoutMs = 1000;
    auto [record, event] = recordedEvent();
    const auto began = std::chrono::steady_clock::now();
    ASSERT_GT(GetAsyncHttpNetwork()->download(param, event), 0);
    // A stalled download is reported and skipped. Its trickling end stops when the case's scope
    // ends.
    if (!record->waitDeleted(std::chrono::seconds(20))) {
      ADD_FAILURE() << "still waiting";  // until the end stops with the case
      continue;
    }
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    EXPECT_FALSE(record->download.success);
    EXPECT_EQ(record->download.errNo, XHttpErrorTimeout) << record->download.errMsg;
    EXPECT_EQ(record->download.errMsg, "Timeout");
    EXPECT_LT(waited.count(), 8000) << "ms waited";
    EXPECT_TRUE(filesIn(folder_).empty());
  }
}

// A download started while an older one of the same file still runs (a retry that replaced it) has the
// file to itself: the older one, ending later on its own thread, removes nothing of the newer one's and
// writes nothing over its file, whether it was stopped or ran to its end.
TEST_F(NetKernelTransfer, AnOlderDownloadOfTheSameFileLeavesTheNewerOnesFileAlone) {
  struct Case {
    const char* name;
    bool stopOlder;  // else the older one gets its whole answer after the newer one has finished
    int olderErrNo;
  };
  const Case cases[] = {
      {"stopped", true, XHttpErrorCancelled},
      {"ran to its end", false, XHttpErrorFile},
  };
  const std::string newer = "the newer answer";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case uses its own path and folder, so the reply counter and the files start fresh.
    const std::string path = std::string("/same-") + (c.stopOlder ? "stopped" : "whole");
    auto olderHold = std::make_shared<devservice::AnswerHold>();
    auto newerHold = std::make_shared<devservice::AnswerHold>();
    auto answers = std::make_shared<std::atomic<int>>(0);
    server_.route("GET", path, [=](const devservice::Request&) {
      Response response;
      // The first request of the path gets the older, larger reply and the second gets the newer
      // one. Each is held after its head until its hold is opened.
      if (answers->fetch_add(1) == 0) {
        response = largeFile(300000, false);  // longer than the newer answer
        response.hold = olderHold;
      } else {
        response = Response::text(newer, "application/zip");
        response.hold = newerHold;
      }
      return response;  // held right after the head
    });
    // The fixture's server is started only once, with the first case's route already registered.
    if (!server_.running()) server_.start();
    const fs::path folder = folder_ / c.name;

    auto older = download(path, "partly.zip", folder);
    ASSERT_TRUE(olderHold->waitReached(1, std::chrono::seconds(20)));
    auto newerDownload = download(path, "partly.zip", folder);
    // Once the newer reply is held, the newer download has its file open before the older one is
    // stopped or finishes.
    ASSERT_TRUE(newerHold->waitReached(1, std::chrono::seconds(20)));  // its file is open by now
    if (c.stopOlder) {
      EXPECT_EQ(GetAsyncHttpNetwork()->stop(older.second), 0);
      ASSERT_TRUE(older.first->waitDeleted());
      newerHold->open();
      ASSERT_TRUE(newerDownload.first->waitDeleted());
    } else {
      newerHold->open();
      ASSERT_TRUE(newerDownload.first->waitDeleted());
      olderHold->open();
      ASSERT_TRUE(older.first->waitDeleted());
    }
    // Opened again in both branches, so that in the stopped case the server's held older reply is
    // released.
    olderHold->open();

    EXPECT_TRUE(newerDownload.first->download.success) << newerDownload.first->download.errMsg;
    EXPECT_EQ(newerDownload.first->download.filePath, (folder / "partly.zip").string());
    const std::string saved = readFile(folder / "partly.zip");
    EXPECT_TRUE(saved == newer) << "the file holds " << saved.size() << " bytes";
    EXPECT_FALSE(older.first->download.success);
    // An older download that runs to its end fails with XHttpErrorFile instead of writing over the
    // newer one's file.
    EXPECT_EQ(older.first->download.errNo, c.olderErrNo) << older.first->download.errMsg;
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"partly.zip"});
  }
}

TEST_F(NetKernelTransfer, AnUploadArrivesWholeWithCountedProgress) {
  server_.route("POST", "/upload", [](const devservice::Request&) { return Response::json(R"({"errNo":0})"); });
  server_.start();
  // 1 MB plus 3 bytes, in a file whose name contains a space, which must reach the server
  // unchanged as the part's filename.
  const std::string content = devservice::generatedBody(1024 * 1024 + 3);
  writeFile(folder_ / "snap 1.jpg", content);

  XHttpUploadParam param;
  param.url = server_.baseUrl() + "/upload";
  param.filePath = (folder_ / "snap 1.jpg").string();
  param.options.cookies = {{"s", "v"}};
  param.options.headers = {{"H", "1"}};
  auto [record, event] = recordedEvent();
  int task = GetAsyncHttpNetwork()->upload(param, event);
  ASSERT_TRUE(record->waitDeleted());
  EXPECT_EQ(record->finals, 1);
  for (int id : record->taskIds) EXPECT_EQ(id, task);

  ASSERT_EQ(record->final, TaskRecord::Final::Upload);
  EXPECT_TRUE(record->upload.success) << record->upload.errMsg;
  EXPECT_EQ(record->upload.statusCode, 200);
  EXPECT_EQ(record->upload.response, R"({"errNo":0})");
  EXPECT_EQ(record->upload.bytes, static_cast<int64_t>(content.size()));
  EXPECT_EQ(record->calls.front(), "uploadStart");
  ASSERT_FALSE(record->progress.empty());
  // The last progress step must report the whole file as both the count sent and the total.
  EXPECT_EQ(record->progress.back(), std::make_pair(static_cast<int64_t>(content.size()),
                                                    static_cast<int64_t>(content.size())));

  auto seen = server_.requests("/upload");
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_EQ(seen[0].parts.size(), 1u);
  EXPECT_EQ(seen[0].parts[0].name, "file");
  EXPECT_EQ(seen[0].parts[0].fileName, "snap 1.jpg");
  EXPECT_EQ(seen[0].parts[0].content, content);
  EXPECT_EQ(seen[0].cookie("s"), "v");
  EXPECT_EQ(seen[0].header("H"), "1");
}

TEST_F(NetKernelTransfer, UploadFailures) {
  server_.respond("POST", "/broken", Response::text("oops", "text/plain", 500));
  server_.start();
  writeFile(folder_ / "f.bin", "data");

  struct Case {
    std::string path;
    std::string file;
    int errNo;
  };
  // A 500 reply becomes errNo 500. A missing file or a folder fails with XHttpErrorFile.
  const Case cases[] = {
      {"/broken", (folder_ / "f.bin").string(), 500},
      {"/broken", (folder_ / "none.bin").string(), XHttpErrorFile},
      {"/broken", folder_.string(), XHttpErrorFile},  // a folder is not a file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    XHttpUploadParam param;
    param.url = server_.baseUrl() + c.path;
    param.filePath = c.file;
    auto [record, event] = recordedEvent();
    GetAsyncHttpNetwork()->upload(param, event);
    ASSERT_TRUE(record->waitDeleted());
    EXPECT_EQ(record->finals, 1);
    EXPECT_FALSE(record->upload.success);
    EXPECT_EQ(record->upload.errNo, c.errNo);
  }
  // Only the first case reached the server, so an unreadable file fails before any request is
  // sent.
  EXPECT_EQ(server_.requests("/broken").size(), 1u);
}

// Requests, downloads and uploads read past interim replies to the final one (a "102 Processing", an early
// hint with its Link field), over plain and TLS. Before, a request failed with onHttpFailed(103, "Early
// Hints") and a transfer with errNo 103 and no file, though the answer followed.
TEST_F(NetKernelTransfer, EveryTaskReadsPastInterimRepliesToTheFinalOne) {
  const TrustedLocalAuthority authority(lumtest::tempHome() + "/interim-tls");
  Response answer = Response::json(R"({"errNo":0})");
  // Two interim heads, a 102 and a 103 with a Link field, come before the final 200 answer.
  answer.interim =
      "HTTP/1.1 102 Processing\r\n\r\n"
      "HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload; as=style\r\n\r\n";
  server_.respond("", "/hinted", answer);
  server_.start();
  Server secure;
  secure.respond("", "/hinted", answer);
  const devservice::TlsFiles tls = authority.serverFiles();
  // The same answer is served over TLS using files from a local authority, so every task is tried
  // over both plain and secure connections.
  secure.start(0, &tls);
  writeFile(folder_ / "upload.bin", "data");
  for (const Server* server : {&server_, &secure}) {
    const std::string url = server->baseUrl() + "/hinted";
    SCOPED_TRACE(url);
    // Both a GET and a POST request must reach the final body, not stop at an interim status.
    for (const bool post : {false, true}) {
      auto [record, event] = recordedEvent();
      IXAsyncHttpNetwork* network = GetAsyncHttpNetwork();
      ASSERT_GT(post ? network->post(url, "{}", event, {}) : network->get(url, event, {}), 0);
      ASSERT_TRUE(record->waitDeleted());
      ASSERT_EQ(record->final, TaskRecord::Final::Success) << record->code << " " << record->message;
      EXPECT_EQ(record->body, R"({"errNo":0})");
    }

    XHttpDownloadParam download;
    download.url = url;
    download.saveDir = folder_.string();
    download.fileName = "hinted.json";
    auto [downloaded, downloadEvent] = recordedEvent();
    ASSERT_GT(GetAsyncHttpNetwork()->download(download, downloadEvent), 0);
    ASSERT_TRUE(downloaded->waitDeleted());
    EXPECT_TRUE(downloaded->download.success) << downloaded->download.errNo << " " << downloaded->download.errMsg;
    EXPECT_EQ(downloaded->download.statusCode, 200);
    EXPECT_EQ(readFile(folder_ / "hinted.json"), R"({"errNo":0})");

    XHttpUploadParam upload;
    upload.url = url;
    upload.filePath = (folder_ / "upload.bin").string();
    auto [uploaded, uploadEvent] = recordedEvent();
    ASSERT_GT(GetAsyncHttpNetwork()->upload(upload, uploadEvent), 0);
    ASSERT_TRUE(uploaded->waitDeleted());
    EXPECT_TRUE(uploaded->upload.success) << uploaded->upload.errNo << " " << uploaded->upload.errMsg;
    EXPECT_EQ(uploaded->upload.statusCode, 200);
    EXPECT_EQ(uploaded->upload.response, R"({"errNo":0})");
  }
}

}  // namespace
