// What a recording reports: the service's reply, its errors, transport failures, oversized and malformed
// replies, and servers that stall.
#include "speechlinktesting.h"

#include "devservice/certificates.h"
#include "devservice/tricklingend.h"
#include "testenvironment.h"

#include <algorithm>
#include <future>
#include <optional>

using namespace speechtest;
using devservice::SpeechReply;

namespace {

const char* const kCaught = "poco catch error!";

bool logHas(const std::string& path, const std::string& text) {
  return readFile(path).find(text) != std::string::npos;
}

// A JSON object of exactly size bytes: {"status":0,"pad":"xx...x"}.
std::string paddedReply(size_t size) {
  const std::string head = R"({"status":0,"pad":")";
  const std::string tail = R"("})";
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

struct ReplyCase {
  const char* name;
  int status;
  std::string body;
  bool chunked;
  int code;           // the reported code
  bool replyAsText;   // the report's text is the reply (else "poco catch error!")
  const char* logLine;  // a line the log must hold
  bool successLine;   // the log holds the "success" line
  std::string interim = "";  // interim replies the service sends before the reply
};

void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }

class ReplyResult : public SpeechlinkTest, public testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyResult, IsReportedOnceWithItsCode) {
  const ReplyCase& c = GetParam();
  SpeechReply reply;
  reply.status = c.status;
  reply.body = c.body;
  reply.chunked = c.chunked;
  reply.interim = c.interim;
  recognizer_.setReply(reply);
  recognizer_.start();
  makeClient(recognizer_.url());
  record({"audio"});
  // The reply is what the first read of at most 10240 bytes gives.
  EXPECT_EQ(takeReports(), (std::vector<Report>{{c.code, c.replyAsText ? c.body.substr(0, 10240) : kCaught}}));
  EXPECT_TRUE(logHas(logFile_, c.logLine)) << readFile(logFile_);
  EXPECT_EQ(logHas(logFile_, "speechlinkHttp::recordStop success: sResult="), c.successLine);
  EXPECT_TRUE(logHas(logFile_, "speechlinkExport::recordStop"));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyResult,
    testing::Values(
        ReplyCase{"statusZero", 200, R"({"status":0,"result":"hello"})", false, 0, true, "recordStop sResult=", true},
        ReplyCase{"statusZeroAsText", 200, R"({"status":"0"})", false, 0, true, "recordStop sResult=", true},
        ReplyCase{"statusThree", 200, R"({"status":3,"msg":"no speech"})", false, 0, true, "recordStop sResult=", false},
        ReplyCase{"statusNull", 200, R"({"status":null})", false, 0, true, "recordStop sResult=", false},
        ReplyCase{"statusInChunkedReply", 200, R"({"status":0,"result":"chunked"})", true, 0, true,
                  "recordStop sResult=", true},
        // The status code is not looked at: the body decides.
        ReplyCase{"serverErrorWithStatus", 500, R"({"status":5})", false, 0, true, "recordStop sResult=", false},
        ReplyCase{"serverErrorObject", 500, R"({"err":1,"msg":"engine down"})", false, 1, true,
                  "recordStop ERROR! errorCode=ERRORCODE_NOSTATUS", false},
        ReplyCase{"objectWithoutStatus", 200, R"({"err":1})", false, 1, true,
                  "recordStop ERROR! errorCode=ERRORCODE_NOSTATUS", false},
        ReplyCase{"array", 200, R"([{"status":0}])", false, 1, false, "recordStop ERROR! errorCode=", false},
        ReplyCase{"htmlErrorPage", 502, "<html><body>Bad Gateway</body></html>", false, 1, false,
                  "recordStop ERROR! errorCode=", false},
        ReplyCase{"emptyBody", 200, "", false, 1, false, "recordStop ERROR! errorCode=", false},
        ReplyCase{"blankBody", 200, " \r\n", false, 1, false, "recordStop ERROR! errorCode=", false},
        ReplyCase{"jsonNull", 200, "null", false, 1, false, "recordStop ERROR! errorCode=", false},
        ReplyCase{"truncatedJson", 200, R"({"status":0,"res)", false, 1, false, "recordStop ERROR! errorCode=", false},
        ReplyCase{"deeplyNested", 200, std::string(5000, '[') + std::string(5000, ']'), false, 1, false,
                  "recordStop ERROR! errorCode=", false},
        ReplyCase{"exactlyAtTheLimit", 200, paddedReply(10240), false, 0, true, "recordStop sResult=", true},
        ReplyCase{"overTheLimit", 200, paddedReply(10241), false, 1, false, "recordStop ERROR! errorCode=", false},
        ReplyCase{"overTheLimitChunked", 200, paddedReply(30000), true, 1, false, "recordStop ERROR! errorCode=", false},
        // The first 10240 bytes are a whole object: the rest of the reply is not read.
        ReplyCase{"wholeObjectThenMore", 200, R"({"status":0})" + std::string(10240, ' '), false, 0, true,
                  "recordStop sResult=", true},
        ReplyCase{"wholeObjectThenMoreChunked", 200, R"({"status":0})" + std::string(30000, ' '), true, 0, true,
                  "recordStop sResult=", true},
        // The reply is the final one: interim replies before it are read past (the early hint was taken for
        // the reply, its empty body a JSON error).
        ReplyCase{"afterInterimReplies", 200, R"({"status":0,"result":"hinted"})", false, 0, true,
                  "recordStop sResult=", true,
                  "HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpeechlinkTest, RefusedConnectionFailsTheStartAndTheStop) {
  recognizer_.start();
  const std::string url = recognizer_.url();
  recognizer_.stop();
  makeClient(url);
  client_->recordStart();
  EXPECT_EQ(takeReports(), (std::vector<Report>{{1, kCaught}}));
  // No exchange is open: audio is dropped without a report.
  send("audio");
  EXPECT_TRUE(takeReports().empty());
  client_->recordStop();
  EXPECT_EQ(takeReports(), (std::vector<Report>{{1, kCaught}}));
  EXPECT_TRUE(logHas(logFile_, "speechlinkHttp::recordStart ERROR! errorCode="));
  EXPECT_TRUE(logHas(logFile_, "speechlinkHttp::recordStop ERROR! errorCode="));
}

class DroppedConnection : public SpeechlinkTest, public testing::WithParamInterface<bool> {};

// Writes into a connection the peer has dropped fail with an error, and never with a signal that ends
// the process (the test program has the default action for SIGPIPE).
TEST_P(DroppedConnection, MidStreamIsAFailureNotASuccess) {
  const bool tls = GetParam();
  devservice::TlsFiles files;
  if (tls) {
    auto made = devservice::makeLocalCertificates(tempPath("tls"));
    files = {made.certificateFile, made.privateKeyFile};
    speechlinkExport::setTrustedCaFile(made.caFile);
  }
  SpeechReply reply;
  reply.closeAfterChunks = 2;
  recognizer_.setReply(reply);
  recognizer_.start(0, tls ? &files : nullptr);
  makeClient(recognizer_.url());
  client_->recordStart();
  send("one");
  send("two");
  ASSERT_TRUE(recognizer_.waitForDone(1, kWait));
  for (int i = 0; i < 5; ++i) send(patternBytes(1000, static_cast<unsigned>(i)));
  client_->recordStop();
  const auto received = takeReports();
  ASSERT_FALSE(received.empty());
  for (const auto& report : received) EXPECT_EQ(report, (Report{1, kCaught}));
  // A failed write ends the exchange: one report for it, one for the stop at most.
  EXPECT_LE(received.size(), 2u);

  // The client recovers with the next recording.
  recognizer_.setReply(SpeechReply{});
  record({"again"});
  EXPECT_EQ(takeReports().at(0).code, 0);
  client_.reset();
}

INSTANTIATE_TEST_SUITE_P(Schemes, DroppedConnection, testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "https" : "http"); });

struct StallCase {
  const char* name;
  bool tls;
  bool silent;  // else: reads the request and never answers
  bool cancel;  // end with recordCancel instead of recordStop
};

void PrintTo(const StallCase& c, std::ostream* out) { *out << c.name; }

class Stall : public SpeechlinkTest, public testing::WithParamInterface<StallCase> {};

TEST_P(Stall, EndsInATimeOutNotAHang) {
  const StallCase& c = GetParam();
  SpeechReply reply;
  reply.silent = c.silent;
  reply.stall = !c.silent;
  recognizer_.setReply(reply);
  devservice::TlsFiles tls;
  if (c.tls) {
    auto files = devservice::makeLocalCertificates(tempPath("tls"));
    tls = {files.certificateFile, files.privateKeyFile};
    speechlinkExport::setTrustedCaFile(files.caFile);
  }
  recognizer_.start(0, c.tls ? &tls : nullptr);
  speechlinkExport::setNetworkTimeout(kStallTimeoutMs);
  makeClient(recognizer_.url());
  client_->recordStart();
  send("audio");
  if (c.cancel) {
    client_->recordCancel();
  } else {
    client_->recordStop();
  }
  const auto received = takeReports();
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.back(), (Report{1, kCaught}));
  for (const auto& report : received) EXPECT_NE(report.code, 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, Stall,
                         testing::Values(StallCase{"silentHttp", false, true, false},
                                         StallCase{"noAnswerHttp", false, false, false},
                                         StallCase{"noAnswerHttpCancel", false, false, true},
                                         StallCase{"silentHttpsHandshake", true, true, false},
                                         StallCase{"noAnswerHttps", true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TrickleCase {
  const char* name;
  std::string head;  // the reply's beginning, at once; then one byte after another, for as long as we stay
  bool cancel;       // end with recordCancel, which waits for the reply's head only
};

void PrintTo(const TrickleCase& c, std::ostream* out) { *out << c.name; }

class TrickledReply : public SpeechlinkTest, public testing::WithParamInterface<TrickleCase> {};

// A service that sends its reply a byte every quarter second never lets one read wait out the time-out of
// 1 s; the reply's head, and the body read of it, are bounded as a whole and end as a silent service's do.
// Bounded for each read alone, the stop waited as long as the service went on sending.
TEST_P(TrickledReply, EndsWithinTheTimeOutAsASilentServiceDoes) {
  const TrickleCase& c = GetParam();
  std::optional<devservice::TricklingEnd> service;
  service.emplace(devservice::TricklingEnd::Script{c.head, "a", std::chrono::milliseconds(250), true});
  speechlinkExport::setNetworkTimeout(1000);
  makeClient("http://127.0.0.1:" + std::to_string(service->port()) + devservice::SpeechRecognizer::kPath);
  client_->recordStart();
  send("audio");
  ASSERT_TRUE(service->waitHeadsSent(1, kWait));
  const auto began = std::chrono::steady_clock::now();
  auto stopped = std::async(std::launch::async, [&] { c.cancel ? client_->recordCancel() : client_->recordStop(); });
  const bool ended = stopped.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  service.reset();  // ends a stop that is still waiting
  stopped.get();
  EXPECT_TRUE(ended) << "still waiting " << waited.count() << " ms after a time-out of 1000 ms";
  EXPECT_EQ(takeReports(), (std::vector<Report>{{1, kCaught}}));
  const std::string operation = c.cancel ? "recordCancel" : "recordStop";
  EXPECT_TRUE(logHas(logFile_, "speechlinkHttp::" + operation + " ERROR! errorCode="));
}

INSTANTIATE_TEST_SUITE_P(
    Services, TrickledReply,
    testing::Values(TrickleCase{"headerLine", "HTTP/1.1 200 OK\r\nX-Slow: ", false},
                    TrickleCase{"headerLineCancel", "HTTP/1.1 200 OK\r\nX-Slow: ", true},
                    TrickleCase{"body",
                                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n"
                                "{\"status\":0,\"text\":\"",
                                false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpeechlinkTest, ServerThatStopsReadingEndsInATimeOut) {
  SpeechReply reply;
  reply.silent = true;
  recognizer_.setReply(reply);
  recognizer_.start();
  speechlinkExport::setNetworkTimeout(kStallTimeoutMs);
  makeClient(recognizer_.url());
  client_->recordStart();
  // Nobody reads: the socket buffers fill up and a write waits for the time-out.
  const std::string block = patternBytes(256 * 1024, 1);
  size_t sent = 0;
  for (; sent < 1024 && reports().empty(); ++sent) send(block);
  ASSERT_LT(sent, 1024u) << "256 MB went into a connection nobody reads";
  EXPECT_EQ(takeReports(), (std::vector<Report>{{1, kCaught}}));
  EXPECT_TRUE(logHas(logFile_, "speechlinkHttp::onRecordData ERROR! errorCode="));
  // Later buffers of the failed recording are dropped without a report each.
  send(block);
  EXPECT_TRUE(takeReports().empty());
}

}  // namespace
