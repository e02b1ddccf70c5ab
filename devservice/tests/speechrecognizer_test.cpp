// The local recognition end judges what a client sends, byte by byte: raw requests, good and broken.
#include "devservice/speechrecognizer.h"

#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include <gtest/gtest.h>

using namespace devservice;

namespace {

// The upper bound for each wait on the recognizer and for each socket read.
constexpr std::chrono::seconds kWait{20};

// A well-formed head: PUT to the recognition path over HTTP/1.1, raw audio, chunked, one param
// header, every line ending in CRLF. Cases append their chunked body to it.
const std::string kHead =
    "PUT /audio2words/dynamic/recognize HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: audio/x-raw\r\n"
    "Transfer-Encoding: chunked\r\nparam: {\"uid\":\"1\"}\r\n\r\n";

// Sends the bytes, half-closes, and returns everything the server answered.
std::string exchange(uint16_t port, const std::string& bytes, bool close = true) {
  Poco::Net::StreamSocket socket(Poco::Net::SocketAddress("127.0.0.1", port));
  socket.setReceiveTimeout(Poco::Timespan(20, 0));
  socket.sendBytes(bytes.data(), static_cast<int>(bytes.size()));
  if (close) socket.shutdownSend();
  std::string answer;
  char block[4096];
  for (int n; (n = socket.receiveBytes(block, sizeof block)) > 0;) answer.append(block, static_cast<size_t>(n));
  return answer;
}

// Gives 0 when the answer does not start with "HTTP/1.1 ", for example when it is empty. Otherwise
// it reads the next three digits: "HTTP/1.1 404 Not Found" gives 404.
int statusOf(const std::string& answer) {
  if (answer.compare(0, 9, "HTTP/1.1 ") != 0) return 0;
  return std::stoi(answer.substr(9, 3));
}

// One raw request and what the recognizer must make of it. chunks is the data it records in order,
// and ended says whether the zero-size last chunk was read.
struct WireCase {
  const char* name;
  std::string request;
  int status;                 // 0: no answer
  std::string problem;        // part of the first problem, "" for none
  std::vector<std::string> chunks;
  bool ended;
};

// gtest prints a parameter through PrintTo, so failures show the case name instead of the raw
// bytes.
void PrintTo(const WireCase& c, std::ostream* out) { *out << c.name; }

class RecognizerWire : public testing::TestWithParam<WireCase> {};

TEST_P(RecognizerWire, JudgesTheRequest) {
  const WireCase& c = GetParam();
  SpeechRecognizer recognizer;
  recognizer.start();
  const std::string answer = exchange(recognizer.port(), c.request);
  EXPECT_EQ(statusOf(answer), c.status) << answer;
  // Waits until the exchange is finished, so its record is complete before it is read.
  ASSERT_TRUE(recognizer.waitForDone(1, kWait));
  const SpeechExchange seen = recognizer.exchanges().at(0);
  if (c.problem.empty()) {
    EXPECT_TRUE(seen.problems.empty()) << seen.problems.front();
  } else {
    ASSERT_FALSE(seen.problems.empty());
    EXPECT_NE(seen.problems.front().find(c.problem), std::string::npos) << seen.problems.front();
  }
  EXPECT_EQ(seen.chunks, c.chunks);
  EXPECT_EQ(seen.ended, c.ended);
  // An exchange counts as answered exactly when a status is expected.
  EXPECT_EQ(seen.answered, c.status != 0);
  if (c.status == 200) {
    // A 200 answer's body is describe() applied to the recorded exchange.
    EXPECT_NE(answer.find("\r\n\r\n" + SpeechRecognizer::describe(seen)), std::string::npos) << answer;
  }
}

// Head problems such as a bare LF, a wrong Content-Type or a missing param still let the body be
// read, so chunks and ended are set. Framing faults and a wrong path or method stop with no
// chunks. The last two cases get no answer, because the half-close comes before the body's end.
// The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Requests, RecognizerWire,
    testing::Values(
        WireCase{"good", kHead + "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", 200, "", {"abc", "de"}, true},
        WireCase{"upperCaseHexSize", kHead + "A\r\n0123456789\r\n0\r\n\r\n", 200, "", {"0123456789"}, true},
        WireCase{"extensionAndTrailer", kHead + "3;x=1\r\nabc\r\n0\r\nX-Trailer: 1\r\n\r\n", 200, "", {"abc"}, true},
        WireCase{"emptyBody", kHead + "0\r\n\r\n", 200, "", {}, true},
        WireCase{"bareLineFeeds",
                 "PUT /audio2words/dynamic/recognize HTTP/1.1\nHost: h\nContent-Type: audio/x-raw\n"
                 "Transfer-Encoding: chunked\nparam: {}\n\n1\r\na\r\n0\r\n\r\n",
                 400, "LF alone", {"a"}, true},
        WireCase{"contentLengthBody",
                 "PUT /audio2words/dynamic/recognize HTTP/1.1\r\nHost: h\r\nContent-Type: audio/x-raw\r\n"
                 "param: {}\r\nContent-Length: 3\r\n\r\nabc",
                 411, "Content-Length", {}, false},
        WireCase{"badChunkSize", kHead + "zz\r\nabc\r\n0\r\n\r\n", 400, "bad chunk size", {}, false},
        WireCase{"dataLongerThanItsSize", kHead + "3\r\nabcX\r\n0\r\n\r\n", 400, "not followed by CRLF", {}, false},
        WireCase{"otherPath", "PUT /other HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 404,
                 "no recognition at /other", {}, false},
        WireCase{"get", "GET /audio2words/dynamic/recognize HTTP/1.1\r\nHost: h\r\n\r\n", 405, "not PUT", {}, false},
        WireCase{"wrongContentType",
                 "PUT /audio2words/dynamic/recognize HTTP/1.1\r\nHost: h\r\nContent-Type: audio/mpeg\r\n"
                 "Transfer-Encoding: chunked\r\nparam: {}\r\n\r\n1\r\na\r\n0\r\n\r\n",
                 400, "Content-Type", {"a"}, true},
        WireCase{"noParam",
                 "PUT /audio2words/dynamic/recognize HTTP/1.1\r\nHost: h\r\nContent-Type: audio/x-raw\r\n"
                 "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
                 400, "param", {}, true},
        WireCase{"twoParams",
                 "PUT /audio2words/dynamic/recognize HTTP/1.1\r\nHost: h\r\nContent-Type: audio/x-raw\r\n"
                 "Transfer-Encoding: chunked\r\nparam: a\r\nparam: b\r\n\r\n0\r\n\r\n",
                 400, "param", {}, true},
        WireCase{"crInsideAHeader",
                 "PUT /audio2words/dynamic/recognize HTTP/1.1\r\nHost: h\r\nContent-Type: audio/x-raw\r\n"
                 "Transfer-Encoding: chunked\r\nparam: a\rX-Injected: 1\r\n\r\n0\r\n\r\n",
                 400, "holds a CR", {}, true},
        WireCase{"http10",
                 "PUT /audio2words/dynamic/recognize HTTP/1.0\r\nHost: h\r\nContent-Type: audio/x-raw\r\n"
                 "Transfer-Encoding: chunked\r\nparam: {}\r\n\r\n0\r\n\r\n",
                 400, "HTTP/1.1", {}, true},
        WireCase{"bodyCutShort", kHead + "5\r\nab", 0, "", {}, false},
        WireCase{"noTerminatingChunk", kHead + "2\r\nab\r\n", 0, "", {"ab"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Recognizer, RecordsEachChunkTheMomentItIsComplete) {
  SpeechRecognizer recognizer;
  recognizer.start();
  Poco::Net::StreamSocket socket(Poco::Net::SocketAddress("127.0.0.1", recognizer.port()));
  socket.sendBytes(kHead.data(), static_cast<int>(kHead.size()));
  // Waits for the head to be read before sending the body, so the split chunk below is taken apart
  // in separate reads.
  ASSERT_TRUE(recognizer.waitUntil([](const auto& all) { return !all.empty() && all[0].headComplete; }, kWait));
  // A 4-byte chunk sent in two writes: "ab" and then "cd" with its CRLF. It is recorded once, as
  // "abcd", only when it is complete.
  const std::string first = "4\r\nab";
  socket.sendBytes(first.data(), static_cast<int>(first.size()));
  const std::string rest = "cd\r\n";
  socket.sendBytes(rest.data(), static_cast<int>(rest.size()));
  // Waits for one chunk on exchange 0.
  ASSERT_TRUE(recognizer.waitForChunks(0, 1, kWait));
  EXPECT_EQ(recognizer.exchanges()[0].chunks, std::vector<std::string>{"abcd"});
  EXPECT_FALSE(recognizer.exchanges()[0].ended);
  // Closing without the terminating zero chunk marks the exchange as closed early.
  socket.close();
  ASSERT_TRUE(recognizer.waitForDone(1, kWait));
  EXPECT_TRUE(recognizer.exchanges()[0].closedEarly);
}

TEST(Recognizer, StopEndsStalledAndSilentConnections) {
  // silent never answers; stall holds the answer back once the body is read, which is why that
  // mode waits for ended. Stopping must finish the exchange in both modes without an answer.
  for (bool silent : {false, true}) {
    SpeechRecognizer recognizer;
    SpeechReply reply;
    reply.silent = silent;
    reply.stall = !silent;
    recognizer.setReply(reply);
    recognizer.start();
    Poco::Net::StreamSocket socket(Poco::Net::SocketAddress("127.0.0.1", recognizer.port()));
    const std::string request = kHead + "0\r\n\r\n";
    socket.sendBytes(request.data(), static_cast<int>(request.size()));
    ASSERT_TRUE(recognizer.waitUntil([&](const auto& all) { return !all.empty() && (silent || all[0].ended); }, kWait));
    recognizer.stop();
    const auto seen = recognizer.exchanges();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].done);
    EXPECT_FALSE(seen[0].answered);
  }
}

TEST(Recognizer, ScriptedReplyIsSentAsGiven) {
  SpeechRecognizer recognizer;
  SpeechReply reply;
  reply.status = 503;
  reply.body = R"({"err":"busy"})";
  // Sent chunked, the 14-byte body becomes one chunk whose size is written in hex as "e", followed
  // by the zero-size last chunk.
  reply.chunked = true;
  recognizer.setReply(reply);
  recognizer.start();
  const std::string answer = exchange(recognizer.port(), kHead + "0\r\n\r\n");
  EXPECT_EQ(statusOf(answer), 503);
  EXPECT_NE(answer.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
  EXPECT_NE(answer.find("\r\n\r\ne\r\n{\"err\":\"busy\"}\r\n0\r\n\r\n"), std::string::npos) << answer;
}

}  // namespace
