// The log shipper against the tracking upload of devservice and against services that misbehave: every
// batch's exchange ends within its whole time whatever the service sends, so the run goes on to the next
// batch and ends; an answer longer than any acceptance is not read on.
#include "logshipper.h"

#include "devservice/server.h"
#include "devservice/trackingupload.h"
#include "devservice/tricklingend.h"
#include "platform/paths.h"
#include "platform/textconv.h"
#include "testenvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

const char* const kBatchNames[] = {"{00000000-0000-0000-0000-000000000001}", "{00000000-0000-0000-0000-000000000002}"};

class LogShipper : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("LOGSHIPPER_BATCH_TIMEOUT_MS", "1000", 1);
    static int run = 0;
    folder_ = platform::joinPath(lumtest::tempHome(), "batches-" + std::to_string(++run)) + "/";
    std::filesystem::create_directories(folder_);
    for (const char* name : kBatchNames) std::ofstream(folder_ + name) << R"({"extData":[]})";
  }
  void TearDown() override { ::unsetenv("LOGSHIPPER_BATCH_TIMEOUT_MS"); }

  // The service the shipper reads from the classroom's settings.
  static void shipTo(const std::string& host) {
    std::filesystem::create_directories(platform::joinPath(platform::configHome(), "Lumora"));
    std::ofstream(platform::joinPath(platform::configHome(), "Lumora/dtclass.ini")) << "[General]\napphost=" << host
                                                                                   << "\n";
  }
  int run() {
    const std::wstring commandLine = L" \"" + platform::utf8ToWide(folder_) + L"\"";
    return EntryPoint(nullptr, nullptr, commandLine.c_str(), 0);
  }
  size_t batchesLeft() const {
    size_t left = 0;
    for (const char* name : kBatchNames) left += std::filesystem::exists(folder_ + name) ? 1 : 0;
    return left;
  }

  std::string folder_;
};

// A service that sends its answer's head, or its body, a byte every 100 ms never lets a wait time out:
// each batch ends at its whole time (1 s here), the next is tried and the run ends, the batches kept for
// the next run. Before, the first batch held the run for as long as the service sent.
TEST_F(LogShipper, ABatchWhoseAnswerTricklesEndsAtItsWholeTimeAndTheNextIsTried) {
  const struct {
    const char* name;
    devservice::TricklingEnd::Script service;
  } cases[] = {
      {"the head trickled", {"HTTP/1.1 200 OK\r\nX-Slow: ", "a"}},
      {"the body trickled", {"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", " "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    devservice::TricklingEnd service(c.service);
    shipTo("http://127.0.0.1:" + std::to_string(service.port()));
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(run(), 1);
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    EXPECT_LT(waited.count(), 8000) << "ms waited";
    EXPECT_EQ(service.requestHeads().size(), 2u) << "every batch was tried";
    EXPECT_EQ(batchesLeft(), 2u);
  }
}

// The service's acceptance is a short text; an answer of 100 KB is none, whatever it ends with, and the
// batches stay. Before, it was read whole (any length) and taken as an acceptance.
TEST_F(LogShipper, AnAnswerLongerThanAnyAcceptanceIsNoAcceptance) {
  devservice::Server server;
  auto uploads = devservice::installTrackingUpload(server);
  server.start();
  shipTo(server.baseUrl());
  server.respond("POST", devservice::kTrackingBatchPath,
                 devservice::Response::json(std::string(100 * 1024, ' ') + R"({"errNo":0})"));
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(batchesLeft(), 2u);

  // A service that accepts in a few bytes takes both.
  server.respond("POST", devservice::kTrackingBatchPath, devservice::Response::json(R"({"errNo":0})"));
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(batchesLeft(), 0u);
}

// The acceptance is the final answer's: interim replies before it (a "102 Processing", an early hint) are
// read past, and the batches are taken. Before, the first of them was taken for the answer, no acceptance,
// and the batches stayed for ever.
TEST_F(LogShipper, AnAcceptanceAfterInterimRepliesTakesTheBatches) {
  devservice::Server server;
  auto uploads = devservice::installTrackingUpload(server);
  server.start();
  shipTo(server.baseUrl());
  devservice::Response accepted = devservice::Response::json(R"({"errNo":0})");
  accepted.interim =
      "HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n";
  server.respond("POST", devservice::kTrackingBatchPath, accepted);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(batchesLeft(), 0u);
  EXPECT_EQ(server.requests(devservice::kTrackingBatchPath).size(), 2u);
}

}  // namespace
