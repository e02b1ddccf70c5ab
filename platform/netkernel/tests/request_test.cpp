// GET and POST through the network core against the local service: what goes on the wire, how replies
// and failures are reported, redirects, cut replies, TLS trust and the proxy setting.
#include "devservice/certificates.h"
#include "devservice/server.h"
#include "devservice/tlsends.h"
#include "devservice/tricklingend.h"
#include "devservice/tunnelproxy.h"
#include "netkernel/netkernel.h"
#include "platform/tlsclient.h"
#include "recordingevent.h"
#include "testenvironment.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using devservice::Response;
using devservice::Server;

namespace {

std::shared_ptr<TaskRecord> runGet(const std::string& url, XHttpRequestOptions options = {}) {
  auto [record, event] = recordedEvent();
  EXPECT_GT(GetAsyncHttpNetwork()->get(url, event, std::move(options)), 0);
  EXPECT_TRUE(record->waitDeleted());
  EXPECT_EQ(record->finals, 1);
  return record;
}

std::shared_ptr<TaskRecord> runPost(const std::string& url, const std::string& body, XHttpRequestOptions options = {}) {
  auto [record, event] = recordedEvent();
  EXPECT_GT(GetAsyncHttpNetwork()->post(url, body, event, std::move(options)), 0);
  EXPECT_TRUE(record->waitDeleted());
  EXPECT_EQ(record->finals, 1);
  return record;
}

// Puts the core's default settings back, without a proxy, when a case ends, however it ends.
struct DefaultSettingsAfter {
  ~DefaultSettingsAfter() {
    GetAsyncHttpNetwork()->setProxy("", 0);
    NetKernel::Initialize();
  }
};

TEST(NetKernelRequest, PostCarriesBodyCookiesAndHeaders) {
  Server server;
  server.respond("POST", "/api", Response::json(R"({"errNo":0})"));
  server.start();

  XHttpRequestOptions options;
  options.cookies = {{"lumuss", "c00kie"}, {"other", "2"}};
  options.headers = {{"X-Trace", "abc"}};
  auto record = runPost(server.baseUrl() + "/api?x=1", R"({"liveId":7})", options);

  ASSERT_EQ(record->final, TaskRecord::Final::Success);
  EXPECT_EQ(record->url, server.baseUrl() + "/api?x=1");
  EXPECT_EQ(record->body, R"({"errNo":0})");
  EXPECT_EQ(record->bodyLength, record->body.size());
  EXPECT_EQ(record->contentType, "application/json");

  auto seen = server.requests("/api");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].query, "x=1");
  EXPECT_EQ(seen[0].body, R"({"liveId":7})");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].cookie("lumuss"), "c00kie");
  EXPECT_EQ(seen[0].cookie("other"), "2");
  EXPECT_EQ(seen[0].header("X-Trace"), "abc");
}

TEST(NetKernelRequest, RepliesOutside2xxAreFailuresWithStatusAndReason) {
  struct Case {
    int status;
    std::string reason;  // sent by the server; empty: the standard phrase
    bool success;
    std::string expectedReason;
  };
  const Case cases[] = {
      {200, "", true, ""},
      {201, "", true, ""},
      {204, "", true, ""},
      {404, "", false, "Not Found"},
      {500, "", false, "Internal Server Error"},
      {503, "Come back later", false, "Come back later"},
      {302, "", false, "Found"},  // no Location: nothing to follow
  };
  Server server;
  server.route("", "/status", [](const devservice::Request& request) {
    Response response = Response::text("body of " + request.queryValue("s"));
    response.status = std::stoi(request.queryValue("s"));
    response.reason = request.queryValue("r");
    if (response.status == 204) response.body.clear();
    return response;
  });
  server.start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    const std::string url = server.baseUrl() + "/status?s=" + std::to_string(c.status) + "&r=" +
                            (c.reason.empty() ? "" : "Come%20back%20later");
    for (bool post : {false, true}) {
      auto record = post ? runPost(url, "{}") : runGet(url);
      if (c.success) {
        ASSERT_EQ(record->final, TaskRecord::Final::Success);
        EXPECT_EQ(record->body, c.status == 204 ? "" : "body of " + std::to_string(c.status));
      } else {
        ASSERT_EQ(record->final, TaskRecord::Final::Failed);
        EXPECT_EQ(record->code, c.status);
        EXPECT_EQ(record->message, c.expectedReason);
      }
    }
  }
}

// The core's log lines of the cases below.
struct CoreLog {
  std::mutex mutex;
  std::vector<std::string> lines;
};

void collectCoreLine(int, const char* text, void* context) {
  auto* log = static_cast<CoreLog*>(context);
  std::lock_guard<std::mutex> lock(log->mutex);
  log->lines.push_back(text);
}

// True when the text holds a C0 control byte or DEL.
bool holdsControlBytes(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

// A reply whose header frames no body the core reads (a Content-Length that is no length, a transfer
// coding other than chunked alone) is a malformed reply (7), never a success whose body holds another
// coding's framing, nor a cut reply (8) or a parser's syntax error; the failure text shows the field, and a
// status reason, without their control characters and bad bytes, and a long field only in part. Before,
// a Content-Length that was no number failed as a lost connection with POCO's whole text (ESC and BEL
// raw), "5,5" was read as 55, two Content-Length fields that differ framed the body by the first, and
// "gzip, chunked", "gzip" and "chunked" as two fields, or "gzip" with a Content-Length, passed with the
// body as sent.
// A header POCO refuses whole (a field over its 8 KB, a bare CR, more than 100 fields, a reason over 512
// bytes, a bad version or status) is malformed too, as is a peer that sends interim replies without end;
// those failed as lost connections (8). A header the peer's close cut short stays a lost connection, and
// "5" and "05" are one length (they were "Conflicting Content-Length fields").
TEST(NetKernelRequest, AReplyTheCoreCannotFrameIsMalformedAndItsTextsArePrintable) {
  const std::string longLength = "5\x1b]0;pwned\x07\x1b[2J" + std::string(7000, 'x');
  const std::string chunkedHello = "5\r\nhello\r\n0\r\n\r\n";
  const std::string lengthHello = "Content-Length: 5\r\n\r\nhello";
  const std::string earlyHints = "103 Early Hints\r\nLink: </a.css>; rel=preload; as=style\r\n\r\n";
  std::string manyFields;
  for (int i = 0; i < 100; ++i) manyFields += "X-Field-" + std::to_string(i) + ": 1\r\n";
  std::string endlessHints = earlyHints;
  for (int i = 0; i < 40; ++i) endlessHints += "HTTP/1.1 " + earlyHints;
  const struct {
    const char* name;
    std::string reply;  // after the status line's "HTTP/1.1 " (or the version given)
    int code;           // 0: a success with the text as its body
    std::string text;
    std::string version = "HTTP/1.1 ";
  } cases[] = {
      // POCO's reader refuses it as the session takes the header in; its text is cut at 1024 bytes.
      {"a length with escapes", "200 OK\r\nContent-Length: " + longLength + "\r\n\r\nhello", XHttpErrorProtocol,
       "Syntax error: Not a valid integer: 5?]0;pwned??[2J" + std::string(1019 - 50, 'x') + "[...]"},
      {"a list of lengths", "200 OK\r\nContent-Length: 5,5\r\n\r\nhello", XHttpErrorProtocol,
       "Invalid Content-Length: 5,5"},
      {"a signed length", "200 OK\r\nContent-Length: +5\r\n\r\nhello", XHttpErrorProtocol,
       "Invalid Content-Length: +5"},
      {"a negative length", "200 OK\r\nContent-Length: -5\r\n\r\nhello", XHttpErrorProtocol,
       "Invalid Content-Length: -5"},
      {"two lengths that differ", "200 OK\r\nContent-Length: 5\r\nContent-Length: 3\r\n\r\nhello",
       XHttpErrorProtocol, "Conflicting Content-Length fields"},
      {"the same length twice", "200 OK\r\nContent-Length: 5\r\ncontent-length:  5\r\n\r\nhello", 0, "hello"},
      {"a length beyond 63 bits", "200 OK\r\nContent-Length: 9223372036854775808\r\n\r\nhello",
       XHttpErrorProtocol, "Syntax error: Not a valid integer: 9223372036854775808"},
      {"a status that is no number", "2x0 OK\r\nContent-Length: 5\r\n\r\nhello", XHttpErrorProtocol,
       "Syntax error: Not a valid integer: 2x0"},
      {"gzip, then chunked", "200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" + chunkedHello,
       XHttpErrorProtocol, "Unsupported Transfer-Encoding: gzip, chunked"},
      {"gzip and chunked in two fields",
       "200 OK\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" + chunkedHello,
       XHttpErrorProtocol, "Unsupported Transfer-Encoding: gzip, chunked"},
      {"gzip beside a length", "200 OK\r\nTransfer-Encoding: gzip\r\nContent-Length: 5\r\n\r\nhello",
       XHttpErrorProtocol, "Unsupported Transfer-Encoding: gzip"},
      {"chunked twice", "200 OK\r\nTransfer-Encoding: chunked, chunked\r\n\r\n" + chunkedHello,
       XHttpErrorProtocol, "Unsupported Transfer-Encoding: chunked, chunked"},
      {"a coding with escapes", "200 OK\r\nTransfer-Encoding: x\x1b[2J\x07\r\n\r\nhello", XHttpErrorProtocol,
       "Unsupported Transfer-Encoding: x?[2J?"},
      {"chunked in capitals", "200 OK\r\nTransfer-Encoding: CHUNKED\r\n\r\n" + chunkedHello, 0, "hello"},
      {"chunked beside a length", "200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n" + chunkedHello,
       0, "hello"},
      {"a reason with escapes", "500 Bad\x1b[2J\x07\r\nContent-Length: 0\r\n\r\n", 500, "Bad?[2J?"},
      {"a reason with C1 controls and bad bytes", "503 Busy\xc2\x85\xc2\x9b\xfe\xe4\xb8\r\nContent-Length: 0\r\n\r\n",
       503, "Busy?????"},
      {"the same length written otherwise", "200 OK\r\nContent-Length: 5\r\nContent-Length: 05\r\n\r\nhello", 0,
       "hello"},
      {"a field over 8 KB", "200 OK\r\nX-Big: " + std::string(9000, 'a') + "\r\n" + lengthHello, XHttpErrorProtocol,
       "Malformed message: Field value too long/no CRLF found"},
      {"a bare CR in a field", "200 OK\r\nX-Odd: a\rb\r\n" + lengthHello, XHttpErrorProtocol,
       "Malformed message: Field value too long/no CRLF found"},
      {"more than 100 fields", "200 OK\r\n" + manyFields + lengthHello, XHttpErrorProtocol,
       "Malformed message: Too many header fields"},
      {"a reason over 512 bytes", "200 " + std::string(600, 'r') + "\r\n" + lengthHello, XHttpErrorProtocol,
       "Malformed message: HTTP reason string too long"},
      {"a bad version", "200 OK\r\n" + lengthHello, XHttpErrorProtocol,
       "Malformed message: Invalid HTTP version string", "HTTP/1.1x "},
      {"a bad status", "2000 OK\r\n" + lengthHello, XHttpErrorProtocol, "Malformed message: Invalid HTTP status code"},
      {"interim replies without end", endlessHints, XHttpErrorProtocol,
       "Endless interim replies: more than 32 before the answer"},
      {"a field name the close cut", "200 OK\r\nContent-Ty", XHttpErrorConnectionLost,
       "Malformed message: Field name too long/no colon found"},
      {"a status the close cut", "2", XHttpErrorConnectionLost, "Malformed message: Invalid HTTP status code"},
      {"an early hint, then the close", earlyHints, XHttpErrorConnectionLost, "No message received"},
  };
  CoreLog log;
  ASSERT_EQ(GetAsyncHttpNetwork()->setLogHook(&collectCoreLine, &log, 0, 0), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    devservice::TricklingEnd server({c.version + c.reply, ""});
    auto record = runGet("http://127.0.0.1:" + std::to_string(server.port()) + "/");
    if (c.code == 0) {
      ASSERT_EQ(record->final, TaskRecord::Final::Success) << record->message;
      EXPECT_EQ(record->body, c.text);
      continue;
    }
    ASSERT_EQ(record->final, TaskRecord::Final::Failed) << record->body;
    EXPECT_EQ(record->code, c.code);
    EXPECT_EQ(record->message, c.text);
  }
  GetAsyncHttpNetwork()->setLogHook(nullptr, nullptr, 0, 0);
  std::lock_guard<std::mutex> lock(log.mutex);
  EXPECT_NE(std::find_if(log.lines.begin(), log.lines.end(),
                         [](const std::string& line) { return line.find(" failed: 500 Bad?[2J?") != std::string::npos; }),
            log.lines.end());
  for (const std::string& line : log.lines) EXPECT_FALSE(holdsControlBytes(line)) << line;
}

TEST(NetKernelRequest, TransportFailuresCarryTheirCodes) {
  Server server;
  Response stall;
  stall.stall = true;
  server.respond("GET", "/stall", stall);
  Response drop;
  drop.closeWithoutAnswer = true;
  server.respond("GET", "/drop", drop);
  server.start();

  Server closed;
  closed.start();
  const std::string refusedUrl = closed.baseUrl() + "/nothing";
  closed.stop();

  XHttpRequestOptions quick;
  quick.receiveTimeoutMs = 300;
  XHttpRequestOptions badHeader;
  badHeader.headers = {{"X-Evil", "a\r\nInjected: yes"}};
  XHttpRequestOptions badCookie;
  badCookie.cookies = {{"lumuss", "a;b"}};

  struct Case {
    std::string name;
    std::string url;
    XHttpRequestOptions options;
    int code;
  };
  const Case cases[] = {
      {"time-out", server.baseUrl() + "/stall", quick, XHttpErrorTimeout},
      {"refused", refusedUrl, {}, XHttpErrorConnect},
      {"closed without answer", server.baseUrl() + "/drop", {}, XHttpErrorConnectionLost},
      {"unknown scheme", "ftp://127.0.0.1/file", {}, XHttpErrorBadRequest},
      {"not a URL", "no url at all", {}, XHttpErrorBadRequest},
      {"header with a line break", server.baseUrl() + "/drop", badHeader, XHttpErrorBadRequest},
      {"cookie with a separator", server.baseUrl() + "/drop", badCookie, XHttpErrorBadRequest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto record = runGet(c.url, c.options);
    ASSERT_EQ(record->final, TaskRecord::Final::Failed);
    EXPECT_EQ(record->code, c.code);
    if (c.code == XHttpErrorTimeout) {
      EXPECT_EQ(record->message, "Timeout");
    }
    EXPECT_FALSE(record->message.empty());
  }
  EXPECT_EQ(server.requests("/drop").size(), 1u);  // the refused headers and cookies never left
  server.releaseStalls();
}

TEST(NetKernelRequest, ASilentTlsHandshakeTimesOut) {
  // Connections to this socket complete in the kernel, but nobody ever answers the TLS hello.
  Poco::Net::ServerSocket silent(Poco::Net::SocketAddress("127.0.0.1", 0));
  XHttpRequestOptions options;
  options.connectTimeoutMs = 300;
  auto record = runGet("https://127.0.0.1:" + std::to_string(silent.address().port()) + "/", options);
  ASSERT_EQ(record->final, TaskRecord::Final::Failed);
  EXPECT_EQ(record->code, XHttpErrorTimeout) << record->message;
  EXPECT_EQ(record->message, "Timeout");
}

// Every wait on a connection ends within its one time-out, over TLS as over plain: a reply whose body stops
// after its first bytes fails one receive time-out after them, and a server that never answers the TLS
// hello fails one connect time-out after the connection stood, also through the proxy setting's tunnel. The
// TLS layer's own wait for the socket is part of that time, not a second one after it. The time-outs are
// 2 s; a wait of twice that was the fault, so the bound lies well between the two.
TEST(NetKernelRequest, EveryWaitEndsWithinItsOneTimeOutOverTlsAsOverPlain) {
  const devservice::LocalCertificates files = devservice::makeLocalCertificates(lumtest::tempHome() + "/stall-tls");
  ::setenv(platform::kExtraCaFileVariable, files.caFile.c_str(), 1);
  NetKernel::Initialize();
  // Opened when the cases are over: until then the servers send nothing more.
  auto hold = std::make_shared<devservice::AnswerHold>();
  Response held = Response::text(devservice::generatedBody(200000), "application/octet-stream");
  held.hold = hold;
  held.holdAfterBytes = 1000;
  Server plain;
  plain.respond("GET", "/held", held);
  plain.start();
  Server secure;
  secure.respond("GET", "/held", held);
  const devservice::TlsFiles tls{files.certificateFile, files.privateKeyFile};
  secure.start(0, &tls);
  // Connections to this socket stand in the kernel, but nobody ever answers the TLS hello.
  Poco::Net::ServerSocket silent(Poco::Net::SocketAddress("127.0.0.1", 0));
  const std::string silentPort = std::to_string(silent.address().port());
  devservice::TunnelProxy tunnels;
  XHttpRequestOptions options;
  options.connectTimeoutMs = 2000;
  options.receiveTimeoutMs = 2000;

  const struct {
    const char* name;
    std::string url;
    bool heldBody;  // the wait begins when the server holds the body, else when the request starts
    bool proxied;
  } cases[] = {
      {"plain, the body held", plain.baseUrl() + "/held", true, false},
      {"TLS, the body held", secure.baseUrl() + "/held", true, false},
      {"TLS, the hello never answered", "https://127.0.0.1:" + silentPort + "/", false, false},
      {"TLS through the proxy, the hello never answered", "https://silent.test:" + silentPort + "/", false, true},
  };
  size_t heldSoFar = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GetAsyncHttpNetwork()->setProxy(c.proxied ? "127.0.0.1" : "", c.proxied ? tunnels.port() : 0);
    auto [record, event] = recordedEvent();
    auto waitBegan = std::chrono::steady_clock::now();
    ASSERT_GT(GetAsyncHttpNetwork()->get(c.url, event, options), 0);
    if (c.heldBody) {
      ASSERT_TRUE(hold->waitReached(++heldSoFar, std::chrono::seconds(10)));
      waitBegan = std::chrono::steady_clock::now();
    }
    ASSERT_TRUE(record->waitDeleted());
    GetAsyncHttpNetwork()->setProxy("", 0);
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - waitBegan);
    ASSERT_EQ(record->final, TaskRecord::Final::Failed);
    EXPECT_EQ(record->code, XHttpErrorTimeout) << record->message;
    EXPECT_LT(waited.count(), 3500) << "ms waited";
  }
  EXPECT_EQ(tunnels.requested(), std::vector<std::string>{"silent.test:" + silentPort});
  hold->open();
  ::unsetenv(platform::kExtraCaFileVariable);
  NetKernel::Initialize();
}

TEST(NetKernelRequest, TheCoreWideLimitCutsLongerTimeOuts) {
  Server server;
  Response stall;
  stall.stall = true;
  server.respond("GET", "/stall", stall);
  server.start();
  ASSERT_EQ(GetAsyncHttpNetwork()->setMaxReceiveTimeout(200), 0);
  auto record = runGet(server.baseUrl() + "/stall");  // its own time-out is 10000 ms
  GetAsyncHttpNetwork()->setMaxReceiveTimeout(0);
  EXPECT_EQ(record->code, XHttpErrorTimeout);
  EXPECT_EQ(record->message, "Timeout");
  EXPECT_EQ(GetAsyncHttpNetwork()->setMaxReceiveTimeout(-1), -1);
  EXPECT_EQ(GetAsyncHttpNetwork()->setMaxConnectTimeout(-1), -1);
  server.releaseStalls();
}

// One byte every 100 ms: no single read waits long, the whole reply would take a minute.
Response drippingReply() {
  Response drip = Response::json("");
  drip.generatedBytes = 600;
  drip.chunked = true;
  drip.chunkSize = 1;
  drip.chunkDelayMs = 100;
  return drip;
}

TEST(NetKernelRequest, AReplyThatDripsEndsAtTheWholeRequestLimitWhileTransfersGoOn) {
  Server server;
  server.respond("", "/drip", drippingReply());
  Response slow;
  slow.contentType = "application/octet-stream";
  slow.generatedBytes = 12;
  slow.chunked = true;
  slow.chunkSize = 1;
  slow.chunkDelayMs = 50;
  server.respond("GET", "/slow", slow);
  server.start();
  NetKernel::XNetKernelSettings settings;
  settings.maxRequestTimeMs = 300;
  NetKernel::Initialize(settings);

  for (bool post : {false, true}) {
    SCOPED_TRACE(post ? "POST" : "GET");
    auto [record, event] = recordedEvent();
    if (post) {
      GetAsyncHttpNetwork()->post(server.baseUrl() + "/drip", "{}", event, {});
    } else {
      GetAsyncHttpNetwork()->get(server.baseUrl() + "/drip", event, {});
    }
    ASSERT_TRUE(record->waitDeleted(std::chrono::seconds(15)));
    EXPECT_EQ(record->finals, 1);
    ASSERT_EQ(record->final, TaskRecord::Final::Failed);
    EXPECT_EQ(record->code, XHttpErrorTimeout) << record->message;
    EXPECT_EQ(record->message, "Timeout");
  }

  // A download is bounded by its silences only: this one outlasts the requests' limit and arrives whole.
  auto [download, downloadEvent] = recordedEvent();
  XHttpDownloadParam param;
  param.url = server.baseUrl() + "/slow";
  param.saveDir = lumtest::tempHome();
  param.fileName = "slow-but-steady.bin";
  GetAsyncHttpNetwork()->download(param, downloadEvent);
  ASSERT_TRUE(download->waitDeleted());
  EXPECT_TRUE(download->download.success) << download->download.errMsg;
  EXPECT_EQ(download->download.bytes, 12);

  NetKernel::Initialize();
  server.releaseStalls();
}

TEST(NetKernelRequest, RequestsUnderWayTogetherEachKeepTheirWholeTimeLimit) {
  // Requests that end while others are watched leave the watch without disturbing the others: every
  // dripping request still ends at the limit, also one that starts after all the others have gone.
  Server server;
  server.respond("", "/drip", drippingReply());
  server.respond("GET", "/quick", Response::json(R"({"errNo":0})"));
  server.start();
  NetKernel::XNetKernelSettings settings;
  settings.maxRequestTimeMs = 500;
  NetKernel::Initialize(settings);

  std::vector<std::shared_ptr<TaskRecord>> drips;
  std::vector<std::shared_ptr<TaskRecord>> quick;
  for (int i = 0; i < 3; ++i) {
    auto [record, event] = recordedEvent();
    GetAsyncHttpNetwork()->get(server.baseUrl() + "/drip", event, {});
    drips.push_back(record);
    for (int j = 0; j < 4; ++j) {
      auto [quickRecord, quickEvent] = recordedEvent();
      GetAsyncHttpNetwork()->get(server.baseUrl() + "/quick", quickEvent, {});
      quick.push_back(quickRecord);
    }
  }
  for (auto& record : quick) {
    ASSERT_TRUE(record->waitDeleted());
    EXPECT_EQ(record->finals, 1);
    // A loaded machine may hold one past the limit too; then it ends as timed out like the others.
    if (record->final != TaskRecord::Final::Success) {
      EXPECT_EQ(record->code, XHttpErrorTimeout) << record->message;
    }
  }
  for (auto& record : drips) {
    ASSERT_TRUE(record->waitDeleted());
    ASSERT_EQ(record->final, TaskRecord::Final::Failed);
    EXPECT_EQ(record->code, XHttpErrorTimeout) << record->message;
  }
  auto last = runGet(server.baseUrl() + "/drip");
  ASSERT_EQ(last->final, TaskRecord::Final::Failed);
  EXPECT_EQ(last->code, XHttpErrorTimeout) << last->message;

  NetKernel::Initialize();
  server.releaseStalls();
}

TEST(NetKernelRequest, ConnectRetriesAreLogged) {
  Server closed;
  closed.start();
  const std::string url = closed.baseUrl() + "/x";
  closed.stop();
  XHttpRequestOptions options;
  options.connectRetries = 2;
  auto record = runGet(url, options);
  EXPECT_EQ(record->code, XHttpErrorConnect);
  EXPECT_EQ(record->logs, (std::vector<std::string>{"connect failed, attempt 2 of 3", "connect failed, attempt 3 of 3"}));
}

Response redirectTo(const std::string& location, int status = 302) {
  Response response = Response::text("");
  response.status = status;
  response.headers = {{"Location", location}};
  return response;
}

TEST(NetKernelRequest, GetFollowsAFewRedirects) {
  Server server;
  server.respond("GET", "/final", Response::json(R"({"at":"final"})"));
  server.respond("GET", "/r2", redirectTo("/final", 307));
  server.respond("GET", "/r1", redirectTo("r2", 301));
  for (int i = 0; i < 6; ++i) server.respond("GET", "/loop" + std::to_string(i), redirectTo("/loop" + std::to_string(i + 1)));
  server.respond("POST", "/r1", redirectTo("/final"));
  server.start();

  auto followed = runGet(server.baseUrl() + "/r1");
  ASSERT_EQ(followed->final, TaskRecord::Final::Success);
  EXPECT_EQ(followed->body, R"({"at":"final"})");
  EXPECT_EQ(followed->url, server.baseUrl() + "/r1");
  EXPECT_EQ(followed->logs, (std::vector<std::string>{"redirected to " + server.baseUrl() + "/r2",
                                                     "redirected to " + server.baseUrl() + "/final"}));

  auto endless = runGet(server.baseUrl() + "/loop0");
  EXPECT_EQ(endless->code, XHttpErrorProtocol);
  EXPECT_EQ(endless->message, "Too many redirects");
  EXPECT_EQ(server.requests("/loop5").size(), 1u);  // five redirects followed, the sixth refused

  auto posted = runPost(server.baseUrl() + "/r1", "{}");
  EXPECT_EQ(posted->code, 302);

  XHttpRequestOptions noFollow;
  noFollow.followRedirects = 0;
  auto notFollowed = runGet(server.baseUrl() + "/r1", noFollow);
  EXPECT_EQ(notFollowed->code, 301);
  EXPECT_EQ(server.requests("/final").size(), 1u);
}

// A redirect's target is the server's text: the log line naming it shows its control characters as "?".
TEST(NetKernelRequest, ARedirectsTargetIsLoggedWithoutItsControlCharacters) {
  devservice::TricklingEnd server({"HTTP/1.1 302 Found\r\nLocation: /next?a=\x1b[2J\x07\r\nContent-Length: 0\r\n\r\n", ""});
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  auto record = runGet(base + "/");
  EXPECT_EQ(record->code, XHttpErrorProtocol) << record->message;
  EXPECT_EQ(record->message, "Too many redirects");
  ASSERT_FALSE(record->logs.empty());
  for (const std::string& line : record->logs) EXPECT_EQ(line, "redirected to " + base + "/next?a=?[2J?");
}

TEST(NetKernelRequest, CookiesAndHeadersStayWithTheirOrigin) {
  Server other;
  other.respond("GET", "/elsewhere", Response::json("{}"));
  other.start();
  Server server;
  server.respond("GET", "/same", redirectTo("/here"));
  server.respond("GET", "/here", Response::json("{}"));
  server.respond("GET", "/away", redirectTo(other.baseUrl() + "/elsewhere"));
  server.start();

  XHttpRequestOptions options;
  options.cookies = {{"lumuss", "secret"}};
  options.headers = {{"X-Token", "t"}};
  runGet(server.baseUrl() + "/same", options);
  runGet(server.baseUrl() + "/away", options);

  auto here = server.requests("/here");
  ASSERT_EQ(here.size(), 1u);
  EXPECT_EQ(here[0].cookie("lumuss"), "secret");
  EXPECT_EQ(here[0].header("X-Token"), "t");
  auto elsewhere = other.requests("/elsewhere");
  ASSERT_EQ(elsewhere.size(), 1u);
  EXPECT_EQ(elsewhere[0].cookie("lumuss"), "");
  EXPECT_EQ(elsewhere[0].header("X-Token"), "");
}

TEST(NetKernelRequest, ARepliesCutShortIsAFailure) {
  Server server;
  Response fixed;
  fixed.contentType = "application/json";
  fixed.generatedBytes = 100000;
  fixed.chunkSize = 10000;
  fixed.dropAfterBytes = 30000;
  server.respond("GET", "/fixed", fixed);
  Response chunked = fixed;
  chunked.chunked = true;
  server.respond("GET", "/chunked", chunked);
  Response whole = chunked;
  whole.dropAfterBytes = 0;
  server.respond("GET", "/whole", whole);
  server.start();

  for (const char* path : {"/fixed", "/chunked"}) {
    SCOPED_TRACE(path);
    auto record = runGet(server.baseUrl() + path);
    EXPECT_EQ(record->final, TaskRecord::Final::Failed);
    EXPECT_EQ(record->code, XHttpErrorConnectionLost);
  }
  auto record = runGet(server.baseUrl() + "/whole");
  ASSERT_EQ(record->final, TaskRecord::Final::Success);
  EXPECT_EQ(record->body, devservice::generatedBody(100000));
}

TEST(NetKernelRequest, RequestsGoThroughTheProxySetting) {
  Server proxy;
  proxy.respond("GET", "/via", Response::json(R"({"proxied":true})"));
  proxy.start();
  ASSERT_EQ(GetAsyncHttpNetwork()->setProxy("127.0.0.1", proxy.port()), 0);
  auto record = runGet("http://service.invalid/via?q=1");
  GetAsyncHttpNetwork()->setProxy("", 0);
  ASSERT_EQ(record->final, TaskRecord::Final::Success);
  auto seen = proxy.requests("/via");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].uri.rfind("http://service.invalid", 0), 0u) << seen[0].uri;  // the absolute form
  EXPECT_EQ(seen[0].query, "q=1");
}

// A plain request through the proxy setting names its server in the absolute form, an IPv6 address in
// brackets as in a URI (curl sends "GET http://[::1]:PORT/ HTTP/1.1"). Before, the brackets were left out:
// "http://::1:8080/via", which no proxy reads as a URI (squid left such a request unanswered).
TEST(NetKernelRequest, APlainRequestThroughTheProxyNamesItsServerAsAUriDoes) {
  const struct {
    std::string url;
    std::string sent;
  } cases[] = {
      {"http://[::1]:8080/via?q=1", "http://[::1]:8080/via?q=1"},
      {"http://[fd00::5]/via", "http://[fd00::5]:80/via"},
      {"http://service.invalid:8080/via", "http://service.invalid:8080/via"},
      {"http://127.0.0.1:8080/via", "http://127.0.0.1:8080/via"},
  };
  Server proxy;
  proxy.respond("GET", "/via", Response::json(R"({"proxied":true})"));
  proxy.start();
  const DefaultSettingsAfter restored;
  ASSERT_EQ(GetAsyncHttpNetwork()->setProxy("127.0.0.1", proxy.port()), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    proxy.clearRequests();
    auto record = runGet(c.url);
    EXPECT_EQ(record->final, TaskRecord::Final::Success) << record->code << " " << record->message;
    const auto seen = proxy.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].uri, c.sent);
  }
}

// HTTPS through the proxy setting goes through a tunnel the proxy opens (CONNECT), inside which the server
// is verified as on a direct connection before any of the request leaves: its certificate from the trusted
// authority, for the host asked for. The names are ones no resolver knows; the proxy alone reaches them.
TEST(NetKernelRequest, HttpsGoesThroughTheProxySettingsTunnelToVerifiedServersOnly) {
  const struct {
    const char* name;
    std::string certifiedNames;
    bool reached;
  } cases[] = {
      {"certified for the host", "DNS:secure.test", true},
      {"certified for another name", "DNS:other.test", false},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const devservice::LocalCertificates files = devservice::makeLocalCertificates(
        lumtest::tempHome() + "/proxied-tls-" + std::to_string(++run), c.certifiedNames);
    ::setenv(platform::kExtraCaFileVariable, files.caFile.c_str(), 1);
    NetKernel::Initialize();
    devservice::SlowHelloEnd end(files, std::chrono::milliseconds(0));
    devservice::TunnelProxy tunnels;
    ASSERT_EQ(GetAsyncHttpNetwork()->setProxy("127.0.0.1", tunnels.port()), 0);
    const std::string authority = "secure.test:" + std::to_string(end.port());
    auto record = runPost("https://" + authority + "/form", "confidential");
    GetAsyncHttpNetwork()->setProxy("", 0);
    const std::string seen = end.requestSeen();
    EXPECT_EQ(tunnels.requested(), std::vector<std::string>{authority});
    if (c.reached) {
      EXPECT_EQ(record->final, TaskRecord::Final::Success) << record->code << " " << record->message;
      EXPECT_EQ(record->body, "secret");
      EXPECT_EQ(seen.rfind("POST /form HTTP/1.1\r\n", 0), 0u) << seen;
      EXPECT_NE(seen.find("\r\nHost: " + authority + "\r\n"), std::string::npos) << seen;
    } else {
      EXPECT_EQ(record->final, TaskRecord::Final::Failed);
      EXPECT_EQ(record->code, XHttpErrorTls) << record->message;
      EXPECT_EQ(seen, "") << "no byte of the request reaches a server certified for another name";
    }
  }
  ::unsetenv(platform::kExtraCaFileVariable);
  NetKernel::Initialize();
}

// A proxy that trickles its answer to CONNECT a byte at a time, each well within every time-out, for as
// long as the client stays: the tunnel's answer is bounded as a whole by the connect time-out, and the
// task's stop and whole-request limit reach the tunnel's connection while it waits for that answer, as
// they reach a direct one. Before, the request waited for as long as the proxy sent (the case's wait
// for its end ran out), and a stop or the limit ended it only when the proxy gave up.
TEST(NetKernelRequest, ATunnelWhoseProxyTricklesItsAnswerEndsByItsTimeOutAStopOrTheWholeLimit) {
  devservice::TricklingEnd proxy({"HTTP/1.1 200 Connection established\r\nX-Slow: ", "a"});
  const DefaultSettingsAfter restored;
  enum class Ender { Stop, ConnectTimeOut, WholeLimit };
  const struct {
    const char* name;
    Ender ender;
    int timeoutsMs;  // connect and receive
    int limitMs;     // the whole-request limit
    int code;
    const char* message;
  } cases[] = {
      {"a stop", Ender::Stop, 20000, 30000, XHttpErrorCancelled, "Cancelled"},
      {"the connect time-out", Ender::ConnectTimeOut, 1000, 30000, XHttpErrorTimeout, "Timeout"},
      {"the whole-request limit", Ender::WholeLimit, 20000, 1000, XHttpErrorTimeout, "Timeout"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NetKernel::XNetKernelSettings settings;
    settings.maxRequestTimeMs = c.limitMs;
    NetKernel::Initialize(settings);
    ASSERT_EQ(GetAsyncHttpNetwork()->setProxy("127.0.0.1", proxy.port()), 0);
    XHttpRequestOptions options;
    options.connectTimeoutMs = c.timeoutsMs;
    options.receiveTimeoutMs = c.timeoutsMs;
    auto [record, event] = recordedEvent();
    auto began = std::chrono::steady_clock::now();
    const int task = GetAsyncHttpNetwork()->get("https://slow.test:443/", event, options);
    ASSERT_GT(task, 0);
    if (c.ender == Ender::Stop) {
      // Stopped once the trickle has begun (the first case: the proxy's first connection).
      ASSERT_TRUE(proxy.waitHeadsSent(1, std::chrono::seconds(10)));
      began = std::chrono::steady_clock::now();
      EXPECT_EQ(GetAsyncHttpNetwork()->stop(task), 0);
    }
    const bool ended = record->waitDeleted(std::chrono::seconds(20));
    GetAsyncHttpNetwork()->setProxy("", 0);
    if (!ended) {
      ADD_FAILURE() << "still waiting for the proxy's answer";  // until the proxy ends with the case
      continue;
    }
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    EXPECT_EQ(record->finals, 1);
    ASSERT_EQ(record->final, TaskRecord::Final::Failed);
    EXPECT_EQ(record->code, c.code) << record->message;
    EXPECT_EQ(record->message, c.message);
    EXPECT_LT(waited.count(), 8000) << "ms waited";
  }
  EXPECT_FALSE(proxy.requestHeads().empty());
}

// A proxy that refuses the tunnel, or answers CONNECT with something that is no HTTP, fails the request as
// a connect failure whose message says what the proxy answered: before, a refusal read "Connection
// refused: host:port", as a closed port does, and garbage the parser's complaint.
TEST(NetKernelRequest, AProxysRefusalOrGarbageIsNamedInTheFailure) {
  const struct {
    const char* name;
    std::string answer;
    std::string message;
  } cases[] = {
      {"407", "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n",
       "Connection refused: slow.test:443: the proxy answered 407 Proxy Authentication Required"},
      {"502", "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n",
       "Connection refused: slow.test:443: the proxy answered 502 Bad Gateway"},
      {"garbage", "SSH-2.0-OpenSSH_9.2\r\n", "Malformed message: slow.test:443: the proxy's answer to CONNECT is not HTTP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    devservice::TricklingEnd proxy({c.answer, ""});
    ASSERT_EQ(GetAsyncHttpNetwork()->setProxy("127.0.0.1", proxy.port()), 0);
    auto record = runGet("https://slow.test:443/");
    GetAsyncHttpNetwork()->setProxy("", 0);
    ASSERT_EQ(record->final, TaskRecord::Final::Failed);
    EXPECT_EQ(record->code, XHttpErrorConnect) << record->message;
    EXPECT_EQ(record->message, c.message);
  }
}

// A request that the whole-request limit ends fails as a time-out, also where the shut socket's end looks
// like the reply's: a header line that never ends, or a body that runs to the connection's close. Before,
// both were a success (an empty body, or the body cut at the limit).
TEST(NetKernelRequest, AReplyTheWholeLimitCutsIsATimeOutNeverAWholeReply) {
  devservice::TricklingEnd headerLine(
      {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nX-Slow: ", "a"});
  Server server;
  Response toClose = Response::json("");
  toClose.generatedBytes = 600;
  toClose.closeDelimited = true;
  toClose.chunkSize = 1;
  toClose.chunkDelayMs = 100;
  server.respond("", "/to-close", toClose);
  server.start();
  const DefaultSettingsAfter restored;
  NetKernel::XNetKernelSettings settings;
  settings.maxRequestTimeMs = 1000;
  NetKernel::Initialize(settings);
  const std::string headerUrl = "http://127.0.0.1:" + std::to_string(headerLine.port()) + "/";
  for (const std::string& url : {headerUrl, server.baseUrl() + "/to-close"}) {
    for (const bool post : {false, true}) {
      SCOPED_TRACE(url + (post ? " POST" : " GET"));
      auto record = post ? runPost(url, "{}") : runGet(url);
      EXPECT_EQ(record->final, TaskRecord::Final::Failed) << record->body.size() << " bytes of the body";
      EXPECT_EQ(record->code, XHttpErrorTimeout) << record->message;
      EXPECT_EQ(record->message, "Timeout");
    }
  }
  server.releaseStalls();
}

// A TLS server whose first record is announced 16 KB long and then comes a byte at a time, each well
// within the connect time-out: the handshake is bounded as a whole by the connect time-out and ends as a
// silent server's does. Before, the request ended only at the whole-request limit.
TEST(NetKernelRequest, ATrickledTlsHandshakeEndsWithinTheConnectTimeOut) {
  devservice::TricklingEnd server({std::string("\x16\x03\x03\x40\x00", 5), "\x01", std::chrono::milliseconds(100),
                                   false});
  NetKernel::Initialize();  // the whole-request limit of 30 s
  XHttpRequestOptions options;
  options.connectTimeoutMs = 1000;
  const auto began = std::chrono::steady_clock::now();
  auto record = runGet("https://127.0.0.1:" + std::to_string(server.port()) + "/", options);
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  ASSERT_EQ(record->final, TaskRecord::Final::Failed);
  EXPECT_EQ(record->code, XHttpErrorTimeout) << record->message;
  EXPECT_EQ(record->message, "Timeout");
  EXPECT_LT(waited.count(), 8000) << "ms waited";
}

// HTTPS trusts what the tree's client TLS settings trust: the system store and the CA file named by
// the environment, read when the core makes its TLS context after a start.
class NetKernelTls : public ::testing::Test {
 protected:
  void SetUp() override {
    files_ = devservice::makeLocalCertificates(lumtest::tempHome() + "/tls");
    server_.respond("GET", "/secure", Response::json(R"({"secure":true})"));
    devservice::TlsFiles tls{files_.certificateFile, files_.privateKeyFile};
    server_.start(0, &tls);
  }
  void TearDown() override {
    ::unsetenv(platform::kExtraCaFileVariable);
    NetKernel::Uninitialize();
  }
  void trust(const std::string& caFile) {
    ::setenv(platform::kExtraCaFileVariable, caFile.c_str(), 1);
    NetKernel::Initialize();
  }

  devservice::LocalCertificates files_;
  Server server_;
};

TEST_F(NetKernelTls, AnUnknownAuthorityIsRefused) {
  ::unsetenv(platform::kExtraCaFileVariable);
  NetKernel::Initialize();
  auto record = runGet(server_.baseUrl() + "/secure");
  ASSERT_EQ(record->final, TaskRecord::Final::Failed);
  EXPECT_EQ(record->code, XHttpErrorTls);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(NetKernelTls, TheNamedAuthorityIsTrusted) {
  trust(files_.caFile);
  auto record = runGet(server_.baseUrl() + "/secure");
  ASSERT_EQ(record->final, TaskRecord::Final::Success);
  EXPECT_EQ(record->body, R"({"secure":true})");
}

TEST_F(NetKernelTls, TheCertificateMustNameTheHost) {
  trust(files_.caFile);
  // The same server under a name its certificate does not give: the IPv4-mapped IPv6 address.
  auto record = runGet("https://[::ffff:127.0.0.1]:" + std::to_string(server_.port()) + "/secure");
  if (record->code == XHttpErrorConnect) GTEST_SKIP() << "no IPv4-mapped addresses here: " << record->message;
  ASSERT_EQ(record->final, TaskRecord::Final::Failed);
  EXPECT_EQ(record->code, XHttpErrorTls) << record->message;
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(NetKernelTls, AnUnreadableCaFileLeavesTheSystemStoreAlone) {
  trust(lumtest::tempHome() + "/no-such-ca.pem");
  auto record = runGet(server_.baseUrl() + "/secure");
  EXPECT_EQ(record->code, XHttpErrorTls);
}

}  // namespace
