// The long-connection library against the local service: the sign request's path, body and cookie, the
// connection it opens, one connection per product, failed signs of every kind reported on the calling
// thread, and closing while the sign is still on its way.
#include "pushchannel/pushchannel.h"
#include "devservice/longconnection.h"
#include "devservice/server.h"
#include "eventloopwait.h"
#include "netkernel/netkernel.h"
#include "recordingscsevent.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

using devservice::LongConnection;
using devservice::Response;
using devservice::Server;
using lumtest::processEventsUntil;
using scstest::RecordingScsEvent;
using scstest::ScsRecord;
using Kind = ScsRecord::Kind;

namespace {

constexpr std::chrono::seconds kLimit(30);  // only keeps a broken test from hanging
// The extra value is sent verbatim as a string member of the sign body, which the first test
// checks byte for byte.
const char kExtra[] = R"({"liveId":7,"role":0,"vc":"27_2.0.6_34","versionNum":34})";
// Checked to reach the server as the lumuss cookie and never to appear in a log line.
const char kCookie[] = "lumuss-cookie-0123456789abcdef";
const char kSignFailed[] = "[PushChannel] Get sign failed!";

// True once at least count records of that kind are held, so later repeats still satisfy it.
bool has(const RecordingScsEvent& events, Kind kind, size_t count = 1) { return events.count(kind) >= count; }

class PushChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Short connect and reconnect delays keep a lost or refused connection from stretching a test.
    // They are set before the server starts.
    NetKernel::XScsSettings settings;
    settings.connectTimeoutMs = 1000;
    settings.firstReconnectDelayMs = 20;
    settings.maxReconnectDelayMs = 80;
    NetKernel::SetScsSettings(settings);
    // end_ is the local long-connection service: it answers the sign path and accepts the
    // connection that the sign points to.
    end_ = devservice::installLongConnection(server_);
    server_.start();
  }
  void TearDown() override {
    // Disconnecting every product any test uses leaves the singleton's map empty for the next
    // test. A product that is not there just returns false.
    for (const char* product : {"tidal", "A", "B", "other"}) ScsDisconnect(product);
  }

  std::string signUrl() const { return server_.baseUrl() + devservice::kLongConnSignPath; }

  // Receivers outlive TearDown's disconnects: a connection may still report (a pong, a loss) until then.
  RecordingScsEvent& newReceiver() {
    // A deque of unique_ptrs keeps earlier references valid as more receivers are added.
    receivers_.push_back(std::make_unique<RecordingScsEvent>());
    return *receivers_.back();
  }

  bool connect(const std::string& product, RecordingScsEvent& events) {
    // Protocol version 2 appears as protoVersion in the sign body; the reserved 0 is ignored.
    return ScsConnect(product, kExtra, kCookie, 2, &events, 0, signUrl());
  }

  std::deque<std::unique_ptr<RecordingScsEvent>> receivers_;
  Server server_;
  std::shared_ptr<LongConnection> end_;
};

TEST_F(PushChannelTest, SignsInThenConnectsAndPassesTheConnectionsEventsOn) {
  RecordingScsEvent& events = newReceiver();
  ASSERT_TRUE(connect("tidal", events));
  // The connect line comes at once, on the calling thread.
  const auto logs = events.records(Kind::Log);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].text, "[PushChannel] tidal, request sign url:" + signUrl());
  EXPECT_EQ(logs[0].thread, std::this_thread::get_id());

  // The sign request goes out on a network thread, so the test waits on the server rather than on
  // the event loop.
  ASSERT_TRUE(server_.waitForRequests(devservice::kLongConnSignPath, 1, kLimit));
  const devservice::Request sign = server_.requests(devservice::kLongConnSignPath).front();
  EXPECT_EQ(sign.method, "POST");
  EXPECT_EQ(sign.body, R"({"extra":"{\"liveId\":7,\"role\":0,\"vc\":\"27_2.0.6_34\",\"versionNum\":34}",)"
                       R"("lcsversion":5,"product":"tidal","protoVersion":2})");
  EXPECT_EQ(sign.cookie("lumuss"), kCookie);
  EXPECT_EQ(devservice::checkSignRequest(sign), "");

  // Connected needs the posted sign result, which is only delivered while this thread processes
  // events.
  ASSERT_TRUE(processEventsUntil([&] { return has(events, Kind::Connected); }));
  const auto hellos = end_->hellos();
  ASSERT_EQ(hellos.size(), 1u);
  EXPECT_EQ(hellos[0].product, "tidal");
  EXPECT_EQ(hellos[0].token, end_->options().token);

  // push answers with the number of connections it reached: one here, two in the next test.
  ASSERT_EQ(end_->push({"item"}), 1u);
  ASSERT_TRUE(events.waitForCount(Kind::Data, 1));
  EXPECT_EQ(events.records(Kind::Data).front().text, R"(["item"])");
  // The first message on a connection gets sequence number 1.
  EXPECT_EQ(ScsSendMessage("tidal", "hello service"), 1u);
  ASSERT_TRUE(end_->waitForMessages(1, kLimit));
  EXPECT_EQ(end_->messages().front(), "hello service");
  // Log lines pass through maskSecretsInText, so neither the cookie nor the connection token may
  // appear in any of them.
  for (const ScsRecord& record : events.records(Kind::Log)) {
    EXPECT_EQ(record.text.find(kCookie), std::string::npos) << record.text;
    EXPECT_EQ(record.text.find(end_->options().token), std::string::npos) << record.text;
  }

  EXPECT_TRUE(ScsDisconnect("tidal"));
  // markClosed starts counting events that arrive after the disconnect; lateEvents must stay zero.
  events.markClosed();
  ASSERT_TRUE(end_->waitForOpenConnections(0, kLimit));
  EXPECT_EQ(events.lateEvents(), 0u);
  // A second disconnect and a send both find no record.
  EXPECT_FALSE(ScsDisconnect("tidal"));
  EXPECT_EQ(ScsSendMessage("tidal", "after"), 0u);
}

TEST_F(PushChannelTest, HoldsOneConnectionPerProduct) {
  RecordingScsEvent& first = newReceiver();
  RecordingScsEvent& second = newReceiver();
  RecordingScsEvent& other = newReceiver();
  ASSERT_TRUE(connect("tidal", first));
  // The refused connect makes no request and calls nothing on second.
  EXPECT_FALSE(connect("tidal", second));
  EXPECT_TRUE(second.records().empty());
  EXPECT_TRUE(connect("other", other));

  ASSERT_TRUE(processEventsUntil([&] { return has(first, Kind::Connected) && has(other, Kind::Connected); }));
  // Only two signs are made: the refused connect sent none.
  EXPECT_EQ(server_.requests(devservice::kLongConnSignPath).size(), 2u);
  ASSERT_EQ(end_->push({"both"}), 2u);
  ASSERT_TRUE(first.waitForCount(Kind::Data, 1));
  ASSERT_TRUE(other.waitForCount(Kind::Data, 1));
  EXPECT_TRUE(second.records().empty());
  // Still refused while connected.
  EXPECT_FALSE(connect("tidal", second));
}

TEST_F(PushChannelTest, AFailedSignIsReportedOnTheCallingThreadAndKeepsTheProductUntilDisconnected) {
  // A server that is started and then stopped leaves a port that refuses connections.
  Server stopped;
  stopped.start();
  const std::string refusedUrl = stopped.baseUrl() + devservice::kLongConnSignPath;
  stopped.stop();
  Response stall;
  // stall keeps the request unanswered, so the receive timeout set below ends it as a transport
  // failure.
  stall.stall = true;
  struct Case {
    const char* what;
    std::optional<Response> reply;
    std::string url;
  };
  // Each case fails at a different check: transport, JSON parsing, errNo, data, or the
  // usable-endpoint check. All of them end in the same onScsError(6, ...).
  const Case cases[] = {
      {"a body that is not JSON", Response::text("<html>busy</html>", "text/html"), ""},
      {"an empty body", Response::json(""), ""},
      {"no data", Response::json(R"({"errNo":0})"), ""},
      {"null data", Response::json(R"({"errNo":0,"data":null})"), ""},
      {"data that is no object", Response::json(R"({"errNo":0,"data":"not an object"})"), ""},
      {"an error with its text", Response::json(R"({"errNo":7,"errstr":"denied"})"), ""},
      {"an error without its text", Response::json(R"({"errNo":7})"), ""},
      {"no errNo", Response::json(R"({"data":{"host":"127.0.0.1"}})"), ""},
      {"data that names no endpoint", Response::json(R"({"errNo":0,"data":{}})"), ""},
      {"a host without a port", Response::json(R"({"errNo":0,"data":{"host":"127.0.0.1","token":"t"}})"), ""},
      {"a server error", Response::json("{}", 500), ""},
      {"no answer (time-out)", stall, ""},
      {"the connection refused", std::nullopt, refusedUrl},
  };
  // Bounds how long the stalled case waits; it is set back to 0 after the loop.
  GetAsyncHttpNetwork()->setMaxReceiveTimeout(300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // nullopt lets the service give its normal reply; the refused-connection case needs no reply
    // at all.
    end_->setSignReply(c.reply);
    RecordingScsEvent& events = newReceiver();
    ASSERT_TRUE(ScsConnect("tidal", kExtra, kCookie, 2, &events, 0, c.url.empty() ? signUrl() : c.url));
    ASSERT_TRUE(processEventsUntil([&] { return has(events, Kind::Error); }));
    const ScsRecord error = events.records(Kind::Error).front();
    EXPECT_EQ(error.code, 6);
    EXPECT_EQ(error.text, kSignFailed);
    EXPECT_EQ(error.thread, std::this_thread::get_id());
    EXPECT_EQ(events.count(Kind::Connected), 0u);
    // Reusing events here triggers no callback, because connect refuses before it touches them.
    EXPECT_FALSE(connect("tidal", events));  // the product stays until it is disconnected
    EXPECT_TRUE(ScsDisconnect("tidal"));
  }
  GetAsyncHttpNetwork()->setMaxReceiveTimeout(0);
  // No case ever opened a connection to the service.
  EXPECT_TRUE(end_->hellos().empty());

  // Signing again once the service answers.
  end_->setSignReply(std::nullopt);
  RecordingScsEvent& events = newReceiver();
  ASSERT_TRUE(connect("tidal", events));
  EXPECT_TRUE(processEventsUntil([&] { return has(events, Kind::Connected); }));
}

TEST_F(PushChannelTest, AConfigurationGivenAsTextConnectsToo) {
  Server server;
  devservice::LongConnOptions options;
  // dataAsText makes the service send data as a JSON string holding the object, which exercises
  // the string branch of readSignReply.
  options.dataAsText = true;
  auto end = devservice::installLongConnection(server, options);
  server.start();
  RecordingScsEvent& events = newReceiver();
  ASSERT_TRUE(ScsConnect("tidal", kExtra, kCookie, 2, &events, 0, server.baseUrl() + devservice::kLongConnSignPath));
  ASSERT_TRUE(processEventsUntil([&] { return has(events, Kind::Connected); }));
  EXPECT_EQ(end->hellos().size(), 1u);
  EXPECT_TRUE(ScsDisconnect("tidal"));
}

TEST_F(PushChannelTest, ASignResultForADisconnectedProductIsDropped) {
  // One worker: the second product's sign goes out only after the first one's result was posted.
  GetAsyncHttpNetwork()->setMaxThreads(1);
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  Server* server = &server_;
  LongConnection* end = end_.get();
  // The route holds A's sign until A has been disconnected, so A's success arrives for a product
  // that no longer has a record.
  server_.route("POST", devservice::kLongConnSignPath, [&, server, end](const devservice::Request& request) {
    if (request.body.find(R"("product":"A")") != std::string::npos) {
      std::unique_lock<std::mutex> lock(mutex);
      released.wait(lock, [&] { return release; });
    }
    return Response::json(R"({"errNo":0,"data":)" + end->signData(server->port(), false) + "}");
  });

  RecordingScsEvent& a = newReceiver();
  RecordingScsEvent& b = newReceiver();
  ASSERT_TRUE(connect("A", a));
  // Before the sign arrives, the record has no connection, so a send returns 0.
  EXPECT_EQ(ScsSendMessage("A", "before the sign"), 0u);
  ASSERT_TRUE(server_.waitForRequests(devservice::kLongConnSignPath, 1, kLimit));
  // Disconnecting while the sign is blocked on the server removes A's record first.
  EXPECT_TRUE(ScsDisconnect("A"));
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  released.notify_all();
  // B's sign runs only after A's on the single worker, so A's result is posted first and is
  // dropped by onSignSuccess.
  ASSERT_TRUE(connect("B", b));
  ASSERT_TRUE(processEventsUntil([&] { return has(b, Kind::Connected); }));

  EXPECT_EQ(a.records().size(), 1u);  // the connect line only
  EXPECT_FALSE(ScsDisconnect("A"));
  // Every hello came from B, which shows that A's late sign opened nothing.
  for (const auto& hello : end_->hellos()) EXPECT_EQ(hello.product, "B");
  // Restores the worker count for later tests.
  GetAsyncHttpNetwork()->setMaxThreads(8);
}

TEST_F(PushChannelTest, RefusesWhatItCannotServe) {
  // A null events pointer is refused before any record or request is made.
  EXPECT_FALSE(ScsConnect("tidal", kExtra, kCookie, 2, nullptr, 0, signUrl()));
  EXPECT_FALSE(ScsDisconnect("tidal"));  // the refused connect left nothing behind
  EXPECT_FALSE(ScsDisconnect("never connected"));
  EXPECT_EQ(ScsSendMessage("never connected", "x"), 0u);
  // No request on any path reached the server.
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(PushChannelTest, AnEmptySignUrlTakesTheBuiltInOne) {
  // The built-in host is out of reach here: a proxy that refuses keeps the request local.
  Server stopped;
  stopped.start();
  const uint16_t refusing = stopped.port();
  stopped.stop();
  // Routing through a refusing proxy makes the built-in URL fail locally, which still reports a
  // sign failure.
  GetAsyncHttpNetwork()->setProxy("127.0.0.1", refusing);
  RecordingScsEvent& events = newReceiver();
  ASSERT_TRUE(ScsConnect("tidal", kExtra, kCookie, 2, &events, 0, ""));
  ASSERT_FALSE(events.records(Kind::Log).empty());
  EXPECT_EQ(events.records(Kind::Log).front().text,
            std::string("[PushChannel] tidal, request sign url:") + LUM_DEFAULT_SIGN_HOST + "/im/basic/longconnsign");
  EXPECT_TRUE(processEventsUntil([&] { return has(events, Kind::Error); }));
  // Clears the proxy for later tests.
  GetAsyncHttpNetwork()->setProxy("", 0);
}

}  // namespace
