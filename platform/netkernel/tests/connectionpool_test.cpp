// Kept-alive connections: requests and transfers to one place share a connection; servers that close
// connections (after each reply, when idle, with "Connection: close") still get every request once and
// give every answer once; a POST is never sent twice; the pool's bound, idle time-out and uninitialise;
// TLS sessions resumed on new connections.
#include "devservice/certificates.h"
#include "devservice/server.h"
#include "netkernel/netkernel.h"
#include "platform/tlsclient.h"
#include "recordingevent.h"
#include "testenvironment.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

using devservice::Request;
using devservice::Response;
using devservice::Server;

namespace {

constexpr auto kWait = std::chrono::seconds(20);

std::shared_ptr<TaskRecord> run(const std::string& method, const std::string& url, const std::string& body = "{}") {
  auto [record, event] = recordedEvent();
  const int id = method == "POST" ? GetAsyncHttpNetwork()->post(url, body, event, {})
                                  : GetAsyncHttpNetwork()->get(url, event, {});
  EXPECT_GT(id, 0);
  EXPECT_TRUE(record->waitDeleted());
  EXPECT_EQ(record->finals, 1);
  return record;
}

// The sockets of this process connected to the port (read from the kernel's table of TCP sockets and
// this process's open files), i.e. the client ends of connections to a local server.
size_t socketsConnectedTo(uint16_t port) {
  std::set<std::string> inodes;
  if (DIR* fds = ::opendir("/proc/self/fd")) {
    while (dirent* entry = ::readdir(fds)) {
      char target[256] = {};
      const std::string link = std::string("/proc/self/fd/") + entry->d_name;
      const ssize_t n = ::readlink(link.c_str(), target, sizeof(target) - 1);
      const std::string text(target, n > 0 ? static_cast<size_t>(n) : 0);
      if (text.rfind("socket:[", 0) == 0) inodes.insert(text.substr(8, text.size() - 9));
    }
    ::closedir(fds);
  }
  size_t count = 0;
  for (const char* table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      const size_t colon = remote.rfind(':');
      if (colon == std::string::npos) continue;
      if (std::stoul(remote.substr(colon + 1), nullptr, 16) == port && inodes.count(inode)) ++count;
    }
  }
  return count;
}

class NetKernelPool : public ::testing::Test {
 protected:
  void SetUp() override { NetKernel::Initialize(); }
  void TearDown() override { NetKernel::Uninitialize(); }
};

TEST_F(NetKernelPool, RequestsAndTransfersToOnePlaceShareOneConnection) {
  Server server;
  server.respond("", "/api", Response::json(R"({"errNo":0})"));
  Response file;
  file.contentType = "application/octet-stream";
  file.generatedBytes = 200000;
  server.respond("GET", "/file", file);
  server.respond("POST", "/upload", Response::json(R"({"stored":true})"));
  server.start();

  constexpr int kRequests = 12;
  for (int i = 0; i < kRequests; ++i) {
    auto record = run(i % 2 ? "GET" : "POST", server.baseUrl() + "/api");
    ASSERT_EQ(record->final, TaskRecord::Final::Success) << record->message;
  }

  const std::string folder = lumtest::tempHome() + "/pool";
  auto [downloaded, downloadEvent] = recordedEvent();
  XHttpDownloadParam download;
  download.url = server.baseUrl() + "/file";
  download.saveDir = folder;
  download.fileName = "file.bin";
  GetAsyncHttpNetwork()->download(download, downloadEvent);
  ASSERT_TRUE(downloaded->waitDeleted());
  ASSERT_TRUE(downloaded->download.success) << downloaded->download.errMsg;

  auto [uploaded, uploadEvent] = recordedEvent();
  XHttpUploadParam upload;
  upload.url = server.baseUrl() + "/upload";
  upload.filePath = folder + "/file.bin";
  GetAsyncHttpNetwork()->upload(upload, uploadEvent);
  ASSERT_TRUE(uploaded->waitDeleted());
  ASSERT_TRUE(uploaded->upload.success) << uploaded->upload.errMsg;

  EXPECT_EQ(server.acceptedConnections(), 1u);
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), static_cast<size_t>(kRequests + 2));
  for (const Request& request : seen) EXPECT_EQ(request.connection, 1u) << request.method << " " << request.path;
  EXPECT_EQ(seen.back().parts.at(0).content.size(), 200000u);
}

// Servers that end connections in their own ways: every request reaches the server once and gets one
// answer, POSTs included (a POST is never written to a connection the server has closed).
TEST_F(NetKernelPool, ServersThatCloseConnectionsGetEveryRequestOnce) {
  struct Case {
    const char* name;
    bool closeAfterReply;      // closes after the reply without saying so
    bool closeAnnounced;       // answers with "Connection: close"
    int idleMs;                // drops a connection that waits longer for its next request
    bool waitForServerClose;   // the next request goes out once the server has closed the last connection
    uint64_t connections;      // connections the server accepts for all requests
  };
  constexpr int kRequests = 6;
  const Case cases[] = {
      {"closes after each reply", true, false, 10000, true, kRequests},
      {"answers Connection: close", false, true, 10000, false, kRequests},
      {"drops an idle connection", false, false, 50, true, kRequests},
      {"keeps connections", false, false, 10000, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Server server;
    server.setIdleTimeout(std::chrono::milliseconds(c.idleMs));
    server.route("", "/api", [&](const Request& request) {
      Response response = Response::json(R"({"n":")" + request.queryValue("n") + R"("})");
      response.closeAfterReply = c.closeAfterReply;
      response.closeConnection = c.closeAnnounced;
      return response;
    });
    server.start();
    for (int i = 0; i < kRequests; ++i) {
      const std::string n = std::to_string(i);
      auto record = run(i % 3 == 1 ? "GET" : "POST", server.baseUrl() + "/api?n=" + n);
      ASSERT_EQ(record->final, TaskRecord::Final::Success) << i << ": " << record->message;
      EXPECT_EQ(record->body, R"({"n":")" + n + R"("})");
      if (c.waitForServerClose) {
        ASSERT_TRUE(server.waitForOpenConnections(0, kWait));
      }
    }
    const auto seen = server.requests("/api");
    ASSERT_EQ(seen.size(), static_cast<size_t>(kRequests));
    for (int i = 0; i < kRequests; ++i) EXPECT_EQ(seen[i].queryValue("n"), std::to_string(i));
    EXPECT_EQ(server.acceptedConnections(), c.connections);
  }
}

// A kept connection that ends after the request was sent and before any byte of the reply: a POST is
// reported as failed and not sent again; a GET goes out once more on a new connection.
TEST_F(NetKernelPool, ARequestLostOnAKeptConnectionIsSentAgainOnlyWhenSafe) {
  Server server;
  server.respond("GET", "/warm", Response::json("{}"));
  Response drop;
  drop.closeWithoutAnswer = true;
  server.respond("", "/drop", drop);
  server.start();

  ASSERT_EQ(run("GET", server.baseUrl() + "/warm")->final, TaskRecord::Final::Success);
  auto posted = run("POST", server.baseUrl() + "/drop", R"({"pay":1})");
  ASSERT_EQ(posted->final, TaskRecord::Final::Failed);
  EXPECT_EQ(posted->code, XHttpErrorConnectionLost) << posted->message;
  ASSERT_EQ(server.requests("/drop").size(), 1u);
  EXPECT_EQ(server.requests("/drop")[0].connection, 1u);  // it went over the kept connection
  EXPECT_EQ(server.requests("/drop")[0].body, R"({"pay":1})");

  server.clearRequests();
  ASSERT_EQ(run("GET", server.baseUrl() + "/warm")->final, TaskRecord::Final::Success);
  auto got = run("GET", server.baseUrl() + "/drop");
  ASSERT_EQ(got->final, TaskRecord::Final::Failed);
  EXPECT_EQ(got->code, XHttpErrorConnectionLost) << got->message;
  const auto seen = server.requests("/drop");
  ASSERT_EQ(seen.size(), 2u);  // sent again once, on a new connection that failed alike
  EXPECT_EQ(seen[0].connection, server.requests("/warm")[0].connection);
  EXPECT_NE(seen[1].connection, seen[0].connection);
}

TEST_F(NetKernelPool, KeepsAtMostTheBoundPerPlaceAndClosesIdleOnes) {
  NetKernel::XNetKernelSettings settings;
  settings.maxIdleConnectionsPerHost = 2;
  settings.idleConnectionTimeoutMs = 300;
  NetKernel::Initialize(settings);

  constexpr size_t kTogether = 5;
  Server server;
  // Every answer waits until all requests have arrived, so each has a connection of its own.
  server.route("GET", "/together", [&](const Request&) {
    server.waitForRequests("/together", kTogether, kWait);
    return Response::json("{}");
  });
  server.start();
  std::vector<std::shared_ptr<TaskRecord>> records;
  for (size_t i = 0; i < kTogether; ++i) {
    auto [record, event] = recordedEvent();
    GetAsyncHttpNetwork()->get(server.baseUrl() + "/together", event, {});
    records.push_back(record);
  }
  for (auto& record : records) {
    ASSERT_TRUE(record->waitDeleted());
    EXPECT_EQ(record->final, TaskRecord::Final::Success);
  }
  EXPECT_EQ(server.acceptedConnections(), kTogether);
  EXPECT_TRUE(server.waitForOpenConnections(2, kWait));  // the surplus is closed at once
  EXPECT_LE(socketsConnectedTo(server.port()), 2u);
  EXPECT_TRUE(server.waitForOpenConnections(0, kWait));  // the kept ones once they waited too long
  EXPECT_EQ(socketsConnectedTo(server.port()), 0u);
}

TEST_F(NetKernelPool, UninitializeClosesEveryKeptConnection) {
  constexpr size_t kTogether = 4;
  Server server;
  server.route("GET", "/together", [&](const Request&) {
    server.waitForRequests("/together", kTogether, kWait);
    return Response::json("{}");
  });
  server.start();
  std::vector<std::shared_ptr<TaskRecord>> records;
  for (size_t i = 0; i < kTogether; ++i) {
    auto [record, event] = recordedEvent();
    GetAsyncHttpNetwork()->get(server.baseUrl() + "/together", event, {});
    records.push_back(record);
  }
  for (auto& record : records) ASSERT_TRUE(record->waitDeleted());
  EXPECT_EQ(socketsConnectedTo(server.port()), kTogether);
  EXPECT_EQ(server.openConnections(), kTogether);

  NetKernel::Uninitialize();
  EXPECT_EQ(socketsConnectedTo(server.port()), 0u);  // no descriptor left open
  EXPECT_TRUE(server.waitForOpenConnections(0, kWait));

  // The core starts again with connections of its own.
  ASSERT_EQ(run("GET", server.baseUrl() + "/warm")->final, TaskRecord::Final::Failed);  // 404
  EXPECT_EQ(server.acceptedConnections(), kTogether + 1);
}

// A connection that must be opened anew resumes the TLS session of the last one to the same place.
class NetKernelTlsResumption : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    files_ = devservice::makeLocalCertificates(lumtest::tempHome() + "/tls");
    ::setenv(platform::kExtraCaFileVariable, files_.caFile.c_str(), 1);
    NetKernel::Initialize();
  }
  void TearDown() override {
    NetKernel::Uninitialize();
    ::unsetenv(platform::kExtraCaFileVariable);
  }

  devservice::LocalCertificates files_;
};

TEST_P(NetKernelTlsResumption, NewConnectionsResumeTheSession) {
  Server server;
  Response closing = Response::json(R"({"errNo":0})");
  closing.closeConnection = true;
  server.respond("", "/api", closing);
  devservice::TlsFiles tls{files_.certificateFile, files_.privateKeyFile, GetParam()};
  server.start(0, &tls);

  for (int i = 0; i < 3; ++i) {
    auto record = run("POST", server.baseUrl() + "/api");
    ASSERT_EQ(record->final, TaskRecord::Final::Success) << record->message;
  }
  const auto seen = server.requests("/api");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(server.acceptedConnections(), 3u);
  EXPECT_FALSE(seen[0].tlsResumed);
  EXPECT_TRUE(seen[1].tlsResumed);
  EXPECT_TRUE(seen[2].tlsResumed);
}

INSTANTIATE_TEST_SUITE_P(Versions, NetKernelTlsResumption, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Tls12") : std::string("Tls13");
                         });

}  // namespace
