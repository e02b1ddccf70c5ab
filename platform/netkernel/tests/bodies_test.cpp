// A POST's or an upload's body on its way out through the network core: a peer that never reads it, one
// that takes it slowly, one that answers before it has read it, and a stop while it waits for room.
#include "devservice/readingend.h"
#include "localauthority.h"
#include "netkernel/netkernel.h"
#include "recordingevent.h"
#include "testenvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class NetKernelBody : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(lumtest::tempHome()) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  // A file to upload.
  static void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  fs::path folder_;
};

int64_t msSince(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

// Starts body on its way to url as an upload of file (which holds it) or a POST; the task's number.
int startBody(bool upload, const std::string& url, const std::string& body, const fs::path& file,
              const XHttpRequestOptions& options, IXAsyncHttpEvent* event) {
  if (!upload) return GetAsyncHttpNetwork()->post(url, body, event, options);
  XHttpUploadParam param;
  param.url = url;
  param.filePath = file.string();
  param.options = options;
  return GetAsyncHttpNetwork()->upload(param, event);
}

// A body the peer never reads, more than both systems' buffers take, ends as a time-out when a write of it
// waits out the send time-out, over plain as over TLS, for an upload and a POST alike. Before, over plain,
// it was a lost connection: "I/O error: Operation would block" (8).
TEST_F(NetKernelBody, ABodyThePeerNeverReadsIsATimeOut) {
  const TrustedLocalAuthority authority(folder_.string() + "-tls");
  const devservice::TlsFiles tls = authority.serverFiles();
  const std::string body = devservice::generatedBody(6 * 1024 * 1024);
  writeFile(folder_ / "large.bin", body);
  const struct {
    const char* name;
    bool secure;
    bool upload;
  } cases[] = {
      {"plain upload", false, true},
      {"TLS upload", true, true},
      {"plain POST", false, false},
      {"TLS POST", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    devservice::ReadingEnd neverReads({0, std::chrono::milliseconds(50)}, c.secure ? &tls : nullptr);
    const std::string url =
        std::string(c.secure ? "https" : "http") + "://127.0.0.1:" + std::to_string(neverReads.port()) + "/upload";
    XHttpRequestOptions options;
    options.receiveTimeoutMs = 1000;  // and so the send time-out
    auto [record, event] = recordedEvent();
    ASSERT_GT(startBody(c.upload, url, body, folder_ / "large.bin", options, event), 0);
    ASSERT_TRUE(record->waitDeleted());
    const int code = c.upload ? record->upload.errNo : record->code;
    const std::string message = c.upload ? record->upload.errMsg : record->message;
    EXPECT_EQ(code, XHttpErrorTimeout) << message;
    EXPECT_EQ(message, "Timeout");
  }
}

// An honest peer that takes an upload or a POST's body slowly (8 KB every 50 ms, keeping little of it unread
// in its system) gets all of it and answers, however long past the receive time-out the body takes to leave
// this machine: the wait for the reply begins once the peer's system has taken the last byte. A peer that
// reads nothing still ends either as a time-out, about the send time-out after the queue stopped shrinking.
// Before, the wait began with the last write, which the system took into its buffers at once, and the slow
// body failed as a time-out after one receive time-out (a POST's too: 1 MB at 50 KB/s ended at 10 s).
TEST_F(NetKernelBody, ASlowHonestUploadOrPostSucceedsPastTheReceiveTimeOut) {
  const TrustedLocalAuthority authority(folder_.string() + "-tls");
  const devservice::TlsFiles tls = authority.serverFiles();
  const std::string content = devservice::generatedBody(256 * 1024);
  writeFile(folder_ / "logs.zip", content);
  const devservice::ReadingEnd::Pace slowly{8 * 1024, std::chrono::milliseconds(50)};
  const devservice::ReadingEnd::Pace never{0, std::chrono::milliseconds(50)};
  const struct {
    const char* name;
    bool secure;
    bool upload;
    devservice::ReadingEnd::Pace pace;
    bool success;
  } cases[] = {
      {"plain upload, read slowly", false, true, slowly, true},
      {"TLS upload, read slowly", true, true, slowly, true},
      {"plain upload, never read", false, true, never, false},
      {"TLS upload, never read", true, true, never, false},
      {"plain POST, read slowly", false, false, slowly, true},
      {"TLS POST, read slowly", true, false, slowly, true},
      {"plain POST, never read", false, false, never, false},
      {"TLS POST, never read", true, false, never, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    devservice::ReadingEnd peer(c.pace, c.secure ? &tls : nullptr);
    const std::string url =
        std::string(c.secure ? "https" : "http") + "://127.0.0.1:" + std::to_string(peer.port()) + "/logs";
    XHttpRequestOptions options;
    options.receiveTimeoutMs = 1000;  // and so the send time-out
    auto [record, event] = recordedEvent();
    const auto began = std::chrono::steady_clock::now();
    ASSERT_GT(startBody(c.upload, url, content, folder_ / "logs.zip", options, event), 0);
    ASSERT_TRUE(record->waitDeleted());
    const int64_t waited = msSince(began);
    const bool succeeded = c.upload ? record->upload.success : record->final == TaskRecord::Final::Success;
    const int code = c.upload ? record->upload.errNo : record->code;
    const std::string message = c.upload ? record->upload.errMsg : record->message;
    if (c.success) {
      EXPECT_TRUE(succeeded) << code << " " << message;
      EXPECT_EQ(c.upload ? record->upload.response : record->body, R"({"errNo":0})");
      EXPECT_GE(peer.bodyBytesRead(), content.size());
      EXPECT_GT(waited, 1000) << "the body took less than the receive time-out to leave";
    } else {
      EXPECT_FALSE(succeeded);
      EXPECT_EQ(code, XHttpErrorTimeout) << message;
      EXPECT_EQ(message, "Timeout");
      EXPECT_LT(waited, 8000);
    }
  }
}

// What a case below sends, as a POST or an upload, and how it ended.
struct SentBody {
  bool succeeded = false;
  int code = 0;  // a failure's: the status or the core's error number
  std::string message;
  std::string reply;  // a success's body
};

SentBody sendBody(bool upload, const std::string& url, const std::string& body, const fs::path& file,
                  const XHttpRequestOptions& options) {
  auto [record, event] = recordedEvent();
  EXPECT_GT(startBody(upload, url, body, file, options, event), 0);
  EXPECT_TRUE(record->waitDeleted());
  SentBody sent;
  if (upload) {
    sent.succeeded = record->upload.success;
    sent.code = record->upload.errNo;
    sent.message = record->upload.errMsg;
    sent.reply = record->upload.response;
  } else {
    sent.succeeded = record->final == TaskRecord::Final::Success;
    sent.code = record->code;
    sent.message = record->message;
    sent.reply = record->body;
  }
  return sent;
}

// A server or a proxy that answers before it read the body (413 for a body too large, a proxy's 407 or
// 403) and then reads none of it, holding the connection or closing it, has that answer reported at once,
// for a POST and an upload, over plain and TLS, with a body the systems' buffers take whole and with one
// they cannot; curl reports it so. An interim reply before the body ("100 Continue", asked for or not)
// and a 200 that lets the body go on still see the whole body sent. Before, over TLS the answer to a body
// the buffers took was seen only as the wait for the body to leave this machine ran out ("Timeout"), and
// a body larger than the buffers failed as a time-out (the peer holds the connection) or a broken pipe
// (it closes), the answer never read.
TEST_F(NetKernelBody, AnAnswerThatComesBeforeTheBodyIsReadIsTheReply) {
  const TrustedLocalAuthority authority(folder_.string() + "-tls");
  const devservice::TlsFiles tls = authority.serverFiles();
  const std::string small = devservice::generatedBody(1024 * 1024);
  const std::string large = devservice::generatedBody(6 * 1024 * 1024);
  writeFile(folder_ / "small.bin", small);
  writeFile(folder_ / "large.bin", large);
  const devservice::ReadingEnd::Pace never{0, std::chrono::milliseconds(50)};
  const devservice::ReadingEnd::Pace steadily{64 * 1024, std::chrono::milliseconds(1)};
  const std::string tooLarge =
      "HTTP/1.1 413 Payload Too Large\r\nContent-Type: text/html\r\nContent-Length: 9\r\n\r\ntoo large";
  const std::string loginNeeded =
      "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"proxy\"\r\n"
      "Content-Type: text/html\r\nContent-Length: 5\r\n\r\nlogin";
  const std::string denied = "HTTP/1.1 403 Forbidden\r\nContent-Type: text/html\r\nContent-Length: 6\r\n\r\ndenied";
  const std::string goOn = "HTTP/1.1 100 Continue\r\n\r\n";
  const std::string acceptedEarly =
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n{\"errNo\":0}";
  const struct {
    const char* name;
    bool secure;
    bool proxied;  // the end is the proxy setting's, the request plain HTTP to a server it names
    devservice::ReadingEnd::EarlyAnswer early;
    devservice::ReadingEnd::Pace pace;
    bool largeBody;
    int status;  // 0: success
    const char* reason;
  } cases[] = {
      {"TLS 413, the body taken by the buffers", true, false, {tooLarge, false}, never, false, 413,
       "Payload Too Large"},
      {"TLS 413, a body beyond the buffers", true, false, {tooLarge, false}, never, true, 413, "Payload Too Large"},
      {"plain 413, a body beyond the buffers", false, false, {tooLarge, false}, never, true, 413, "Payload Too Large"},
      {"TLS 413, then closed", true, false, {tooLarge, true}, never, true, 413, "Payload Too Large"},
      {"proxy 407, holding the connection", false, true, {loginNeeded, false}, never, true, 407,
       "Proxy Authentication Required"},
      {"proxy 407, then closed", false, true, {loginNeeded, true}, never, true, 407, "Proxy Authentication Required"},
      {"proxy 403, holding the connection", false, true, {denied, false}, never, true, 403, "Forbidden"},
      {"proxy 403, then closed", false, true, {denied, true}, never, true, 403, "Forbidden"},
      {"TLS 100 Continue, the body read", true, false, {goOn, false}, steadily, true, 0, ""},
      {"plain 100 Continue, the body read", false, false, {goOn, false}, steadily, true, 0, ""},
      {"TLS 200 before the body, the body read", true, false, {acceptedEarly, false}, steadily, true, 0, ""},
  };
  for (const auto& c : cases) {
    for (const bool upload : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (upload ? ", upload" : ", POST"));
      devservice::ReadingEnd peer(c.pace, c.secure ? &tls : nullptr, c.early);
      const std::string port = std::to_string(peer.port());
      std::string url = std::string(c.secure ? "https" : "http") + "://127.0.0.1:" + port + "/logs";
      if (c.proxied) {
        EXPECT_EQ(GetAsyncHttpNetwork()->setProxy("127.0.0.1", peer.port()), 0);
        url = "http://upload.invalid/logs";
      }
      XHttpRequestOptions options;
      options.receiveTimeoutMs = 1000;  // and so the send time-out
      const std::string& body = c.largeBody ? large : small;
      const fs::path file = folder_ / (c.largeBody ? "large.bin" : "small.bin");
      const SentBody sent = sendBody(upload, url, body, file, options);
      GetAsyncHttpNetwork()->setProxy("", 0);
      if (c.status == 0) {
        EXPECT_TRUE(sent.succeeded) << sent.code << " " << sent.message;
        EXPECT_EQ(sent.reply, R"({"errNo":0})");
        EXPECT_TRUE(peer.waitForBodyBytes(body.size(), std::chrono::seconds(20))) << peer.bodyBytesRead();
      } else {
        EXPECT_FALSE(sent.succeeded);
        EXPECT_EQ(sent.code, c.status) << sent.message;
        EXPECT_EQ(sent.message, c.reason);
      }
    }
  }
}

// A connection whose answer came before its body was out never carries another request: its server may
// still be taking the body, or read the rest of it as the next request. Before, a whole answer on a
// connection the server kept went back to the pool, and the next request to the same server went on it
// to a server that read nothing more, ending as a time-out.
TEST_F(NetKernelBody, AConnectionAnsweredBeforeItsBodyWasOutIsNeverReused) {
  const std::string refused = "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\n\r\n";
  devservice::ReadingEnd peer({0, std::chrono::milliseconds(50)}, nullptr, {refused, false});
  const std::string url = "http://127.0.0.1:" + std::to_string(peer.port()) + "/logs";
  const std::string body = devservice::generatedBody(6 * 1024 * 1024);
  XHttpRequestOptions options;
  options.receiveTimeoutMs = 1000;
  for (int request = 1; request <= 2; ++request) {
    SCOPED_TRACE(request);
    const SentBody sent = sendBody(false, url, body, {}, options);
    EXPECT_FALSE(sent.succeeded);
    EXPECT_EQ(sent.code, 413) << sent.message;
  }
}

// A stop ends a POST or an upload at once while its body waits for a peer that neither reads it nor
// answers (each write waits for room in the socket or for the reply), over plain as over TLS.
TEST_F(NetKernelBody, AStopEndsABodyThatWaitsForRoomAtOnce) {
  const TrustedLocalAuthority authority(folder_.string() + "-tls");
  const devservice::TlsFiles tls = authority.serverFiles();
  const std::string body = devservice::generatedBody(6 * 1024 * 1024);
  writeFile(folder_ / "large.bin", body);
  for (const bool secure : {false, true}) {
    for (const bool upload : {false, true}) {
      SCOPED_TRACE(std::string(secure ? "TLS" : "plain") + (upload ? " upload" : " POST"));
      devservice::ReadingEnd neverReads({0, std::chrono::milliseconds(50)}, secure ? &tls : nullptr);
      const std::string url =
          std::string(secure ? "https" : "http") + "://127.0.0.1:" + std::to_string(neverReads.port()) + "/logs";
      XHttpRequestOptions options;
      options.receiveTimeoutMs = 60000;  // beyond the case's wait: only the stop ends it
      auto [record, event] = recordedEvent();
      const int task = startBody(upload, url, body, folder_ / "large.bin", options, event);
      ASSERT_GT(task, 0);
      ASSERT_TRUE(neverReads.waitForHeads(1, std::chrono::seconds(20)));
      EXPECT_EQ(GetAsyncHttpNetwork()->stop(task), 0);
      ASSERT_TRUE(record->waitDeleted());
      EXPECT_EQ(upload ? record->upload.errNo : record->code, XHttpErrorCancelled);
      EXPECT_EQ(upload ? record->upload.errMsg : record->message, "Cancelled");
    }
  }
}

}  // namespace
