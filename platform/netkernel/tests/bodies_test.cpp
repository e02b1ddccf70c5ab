// A POST's or an upload's body on its way out through the network core: a peer that never reads it, and
// one that takes it slowly.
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
    if (c.upload) {
      XHttpUploadParam param;
      param.url = url;
      param.filePath = (folder_ / "large.bin").string();
      param.options = options;
      ASSERT_GT(GetAsyncHttpNetwork()->upload(param, event), 0);
    } else {
      ASSERT_GT(GetAsyncHttpNetwork()->post(url, body, event, options), 0);
    }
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
    if (c.upload) {
      XHttpUploadParam param;
      param.url = url;
      param.filePath = (folder_ / "logs.zip").string();
      param.options = options;
      ASSERT_GT(GetAsyncHttpNetwork()->upload(param, event), 0);
    } else {
      ASSERT_GT(GetAsyncHttpNetwork()->post(url, content, event, options), 0);
    }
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

}  // namespace
