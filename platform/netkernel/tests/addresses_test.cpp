// A host name with more than one address (as "localhost" has ::1 and 127.0.0.1 on most machines): the
// core's requests, transfers and long connection, straight or through a proxy that has such a name, try each
// address in turn as curl does, and a stop or the last failure ends them as on a name of one address. Each
// case runs in a child with a hosts file of its own (lumtest::inOwnHosts).
#include "devservice/certificates.h"
#include "devservice/fullbacklog.h"
#include "devservice/longconnection.h"
#include "devservice/server.h"
#include "devservice/tunnelproxy.h"
#include "netkernel/netkernel.h"
#include "netkernel/scsconnection.h"
#include "ownhosts.h"
#include "platform/tlsclient.h"
#include "recordingevent.h"
#include "recordingscsevent.h"
#include "testenvironment.h"

#include <Poco/Net/SocketAddress.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

using devservice::Response;
using devservice::Server;

namespace {

using namespace std::chrono_literals;

constexpr const char* kName = lumtest::kTwoAddressName;


std::string at(const std::string& host, uint16_t port) { return host + ":" + std::to_string(port); }

std::shared_ptr<TaskRecord> runGet(const std::string& url, XHttpRequestOptions options = {}) {
  auto [record, event] = recordedEvent();
  EXPECT_GT(GetAsyncHttpNetwork()->get(url, event, std::move(options)), 0);
  EXPECT_TRUE(record->waitDeleted());
  return record;
}

// What the task ended with, as a line for a failure's message.
std::string outcome(const TaskRecord& record) {
  return std::to_string(record.code) + " " + record.message + " " + record.body;
}

// Puts the core's default settings back, without a proxy or an extra authority, when a case ends.
struct DefaultSettingsAfter {
  ~DefaultSettingsAfter() {
    GetAsyncHttpNetwork()->setProxy("", 0);
    ::unsetenv(platform::kExtraCaFileVariable);
    NetKernel::Initialize();
  }
};

class NetKernelAddresses : public testing::TestWithParam<lumtest::HostsOrder> {};

// The name has 127.0.0.1 and ::1, every server listens on ::1 only: a request, a download, a request over
// TLS, requests through a proxy known by that name (plain, and a tunnel) and the long connection reach
// them, in whichever order the hosts file gives the two. Before, each took the one address POCO's look-up
// gives (127.0.0.1, in both orders) and failed with code 1 "Connection refused", where curl connects to ::1.
TEST_P(NetKernelAddresses, RequestsTransfersAndTheLongConnectionReachServersOnTheNamesOtherAddress) {
  if (!lumtest::inOwnHosts(GetParam().hosts)) return;
  const DefaultSettingsAfter restored;
  const auto files = devservice::makeLocalCertificates(lumtest::tempHome() + "/tls",
                                                       std::string("DNS:") + kName + ",DNS:secure.test");
  ::setenv(platform::kExtraCaFileVariable, files.caFile.c_str(), 1);
  NetKernel::Initialize();
  const devservice::TlsFiles tls{files.certificateFile, files.privateKeyFile};
  Server plain;
  plain.respond("GET", "/a", Response::json(R"({"at":"plain"})"));
  plain.respond("GET", "/file", Response::text("file body"));
  plain.start(0, nullptr, "::1");
  Server secure;
  secure.respond("GET", "/a", Response::json(R"({"at":"secure"})"));
  secure.start(0, &tls, "::1");

  {
    SCOPED_TRACE("a request");
    const auto record = runGet("http://" + at(kName, plain.port()) + "/a");
    EXPECT_EQ(record->final, TaskRecord::Final::Success) << outcome(*record);
    EXPECT_EQ(record->body, R"({"at":"plain"})");
  }
  {
    SCOPED_TRACE("a request over TLS");
    const auto record = runGet("https://" + at(kName, secure.port()) + "/a");
    EXPECT_EQ(record->final, TaskRecord::Final::Success) << outcome(*record);
    EXPECT_EQ(record->body, R"({"at":"secure"})");
  }
  {
    SCOPED_TRACE("a download");
    XHttpDownloadParam param;
    param.url = "http://" + at(kName, plain.port()) + "/file";
    param.saveDir = lumtest::tempHome();
    param.fileName = "twofold.bin";
    auto [record, event] = recordedEvent();
    EXPECT_GT(GetAsyncHttpNetwork()->download(param, event), 0);
    ASSERT_TRUE(record->waitDeleted());
    EXPECT_EQ(record->final, TaskRecord::Final::Download);
    EXPECT_TRUE(record->download.success) << record->download.errNo << " " << record->download.errMsg;
    std::stringstream saved;
    saved << std::ifstream(lumtest::tempHome() + "/twofold.bin").rdbuf();
    EXPECT_EQ(saved.str(), "file body");
  }
  {
    SCOPED_TRACE("a plain request through a proxy of that name");
    Server proxy;
    proxy.respond("GET", "/via", Response::json(R"({"proxied":true})"));
    proxy.start(0, nullptr, "::1");
    ASSERT_EQ(GetAsyncHttpNetwork()->setProxy(kName, proxy.port()), 0);
    const auto record = runGet("http://service.invalid/via");
    GetAsyncHttpNetwork()->setProxy("", 0);
    EXPECT_EQ(record->final, TaskRecord::Final::Success) << outcome(*record);
    EXPECT_EQ(proxy.requests("/via").size(), 1u);
  }
  {
    SCOPED_TRACE("a request over TLS through the tunnel of a proxy of that name");
    Server origin;  // where the proxy's tunnels go: 127.0.0.1
    origin.respond("GET", "/a", Response::json(R"({"at":"origin"})"));
    origin.start(0, &tls);
    devservice::TunnelProxy tunnels("::1");
    ASSERT_EQ(GetAsyncHttpNetwork()->setProxy(kName, tunnels.port()), 0);
    const auto record = runGet("https://" + at("secure.test", origin.port()) + "/a");
    GetAsyncHttpNetwork()->setProxy("", 0);
    EXPECT_EQ(record->final, TaskRecord::Final::Success) << outcome(*record);
    EXPECT_EQ(tunnels.requested(), std::vector<std::string>{at("secure.test", origin.port())});
  }
  for (const bool ssl : {false, true}) {
    SCOPED_TRACE(ssl ? "the long connection over TLS" : "the long connection");
    Server service;
    const auto end = devservice::installLongConnection(service);
    service.start(0, ssl ? &tls : nullptr, "::1");
    const std::string config = R"({"host":")" + std::string(kName) + R"(","port":)" + std::to_string(service.port()) +
                               R"(,"path":")" + devservice::kLongConnSocketPath + R"(","ssl":)" +
                               (ssl ? "true" : "false") + R"(,"token":")" + end->options().token + R"("})";
    scstest::RecordingScsEvent events;
    XScsConnection connection("tidal", config, &events, 0, 20);
    connection.start();
    EXPECT_TRUE(events.waitForCount(scstest::ScsRecord::Kind::Connected, 1));
    EXPECT_EQ(events.count(scstest::ScsRecord::Kind::Error), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, NetKernelAddresses, testing::ValuesIn(lumtest::kTwoAddressOrders));

// A stop ends the request at once, with it every address still to try: the name's first address refuses,
// its second never answers, and its third would take the connection. The stop comes while the second
// waits; the third sees nothing and the task ends cancelled.
TEST(NetKernelAddressesStop, AStopEndsTheRequestAndEveryAddressStillToTry) {
  if (!lumtest::inOwnHosts("127.0.0.1 twofold.test\n127.0.0.2 twofold.test\n::1 twofold.test\n")) return;
  const devservice::FullBacklog unanswered("127.0.0.2");
  Server third;
  third.respond("GET", "/", Response::json("{}"));
  third.start(unanswered.port(), nullptr, "::1");
  for (const char* scheme : {"http", "https"}) {
    SCOPED_TRACE(scheme);
    XHttpRequestOptions options;
    options.connectTimeoutMs = 10000;
    auto [record, event] = recordedEvent();
    const int task =
        GetAsyncHttpNetwork()->get(std::string(scheme) + "://" + at(kName, unanswered.port()) + "/", event, options);
    ASSERT_GT(task, 0);
    ASSERT_TRUE(unanswered.waitForConnecting(1, 20s));
    EXPECT_EQ(GetAsyncHttpNetwork()->stop(task), 0);
    ASSERT_TRUE(record->waitDeleted());
    EXPECT_EQ(record->code, XHttpErrorCancelled) << record->message;
    EXPECT_EQ(record->message, "Cancelled");
    EXPECT_TRUE(unanswered.waitForNoneConnecting(20s));
  }
  EXPECT_EQ(third.acceptedConnections(), 0u) << "the stop moved on to the next address";
}

// When no address takes the connection, the last one's failure is the request's, with the codes a name of
// one address gives: 1 "Connection refused" when each refuses, "Timeout" when the last never answers
// (within the connect time-out as a whole).
TEST(NetKernelAddressesFailure, TheLastAddresssFailureIsTheRequests) {
  if (!lumtest::inOwnHosts("127.0.0.1 twofold.test\n::1 twofold.test\n127.0.0.1 single.test\n")) return;
  const devservice::FullBacklog unanswered("::1");
  const uint16_t closed = lumtest::portNothingListensOn();
  const struct {
    const char* name;
    std::string url;
    int code;
    std::string message;  // its beginning ("Timeout" whole)
  } cases[] = {
      {"each refuses", "http://" + at(kName, closed) + "/", XHttpErrorConnect, "Connection refused"},
      {"each refuses, over TLS", "https://" + at(kName, closed) + "/", XHttpErrorConnect, "Connection refused"},
      {"the first refuses, the last never answers", "http://" + at(kName, unanswered.port()) + "/", XHttpErrorTimeout,
       "Timeout"},
      {"a name of one address that refuses", "http://" + at("single.test", closed) + "/", XHttpErrorConnect,
       "Connection refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XHttpRequestOptions options;
    options.connectTimeoutMs = 1000;
    const auto record = runGet(c.url, options);
    EXPECT_EQ(record->final, TaskRecord::Final::Failed);
    EXPECT_EQ(record->code, c.code) << record->message;
    if (c.code == XHttpErrorTimeout) {
      EXPECT_EQ(record->message, c.message);
    } else {
      EXPECT_EQ(record->message.rfind(c.message, 0), 0u) << record->message;
    }
  }
}

}  // namespace
