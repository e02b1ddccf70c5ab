// A recording on the wire: the request line and headers, one chunk per buffer as it is recorded, the end
// of the body, and cancelling.
#include "ownhosts.h"
#include "speechlinktesting.h"

using namespace speechtest;
using devservice::SpeechExchange;
using devservice::SpeechRecognizer;

namespace {

// The same text makeClient sets as the param, so a test can compare the header with it.
const char* const kParam = R"({"fr":"windows-rq","fm":"aac","uid":"42"})";

class Recording : public SpeechlinkTest {};

TEST_F(Recording, EachBufferArrivesAsOneChunkBeforeTheNextIsSent) {
  recognizer_.start();
  makeClient(recognizer_.url());
  // The head is awaited before any audio is sent, so the request line must go out at recordStart
  // and not with the first buffer.
  client_->recordStart();
  // The head goes out at the start of the recording, before any audio.
  ASSERT_TRUE(recognizer_.waitUntil([](const auto& all) { return !all.empty() && all[0].headComplete; }, kWait));

  // Sizes around the client's and the server's buffer sizes, and an empty buffer, which sends nothing.
  const std::vector<size_t> sizes = {1, 7, 0, 300, 1024, 4095, 4096, 4097, 8192, 20000, 70001};
  // This holds only non-empty buffers, because an empty one adds no chunk.
  std::vector<std::string> expected;
  for (size_t i = 0; i < sizes.size(); ++i) {
    // The index serves as the seed, so neighbouring buffers differ and a chunk sent twice or out
    // of order shows up as a mismatch.
    const std::string buffer = patternBytes(sizes[i], static_cast<unsigned>(i));
    send(buffer);
    if (buffer.empty()) continue;
    expected.push_back(buffer);
    // Waiting for the chunk count after each send shows that the buffer went out on its own, and
    // was not held until a later buffer or the stop.
    ASSERT_TRUE(recognizer_.waitForChunks(0, expected.size(), kWait)) << "buffer " << i << " was held back";
  }
  // After the last buffer, the body is still open until recordStop.
  EXPECT_FALSE(recognizer_.exchanges()[0].ended);
  client_->recordStop();

  const SpeechExchange exchange = recognizer_.exchanges().at(0);
  // The message is built only when the expectation fails, so front() is never called on an empty
  // list.
  EXPECT_TRUE(exchange.problems.empty()) << exchange.problems.front();
  EXPECT_TRUE(exchange.ended);
  EXPECT_EQ(exchange.chunks, expected);
  EXPECT_EQ(exchange.method, "PUT");
  EXPECT_EQ(exchange.target, SpeechRecognizer::kPath);
  EXPECT_EQ(exchange.version, "HTTP/1.1");
  EXPECT_EQ(exchange.header("Content-Type"), "audio/x-raw");
  EXPECT_EQ(exchange.header("Transfer-Encoding"), "chunked");
  // Exactly one Transfer-Encoding header, so the chunked encoding is never stated twice.
  EXPECT_EQ(exchange.headerCount("Transfer-Encoding"), 1u);
  EXPECT_EQ(exchange.header("param"), kParam);
  EXPECT_EQ(exchange.header("Host"), "127.0.0.1:" + std::to_string(recognizer_.port()));
  // A single report with code 0, whose text is the recognizer's reply for this exchange.
  EXPECT_EQ(takeReports(), (std::vector<Report>{{0, SpeechRecognizer::describe(exchange)}}));
}

// A host name with more than one address (127.0.0.1 and ::1), the recognizer on ::1 only: a recording
// reaches it (in a child with a hosts file of its own, lumtest::inOwnHosts). Before, recordStart took the
// one address POCO's look-up gives (127.0.0.1) and failed with "poco catch error!", where curl connects to
// ::1.
TEST_F(Recording, ReachesARecognizerOnTheOtherAddressOfItsName) {
  // The rest runs only where inOwnHosts returns true; everywhere else the test returns at once and
  // passes.
  if (!lumtest::inOwnHosts(lumtest::kTwoAddressOrders[0].hosts)) return;
  recognizer_.start(0, nullptr, "::1");
  // The name twofold.test comes from the private hosts file, which gives it both addresses.
  makeClient("http://twofold.test:" + std::to_string(recognizer_.port()) + SpeechRecognizer::kPath);
  record({"abc"});
  const std::vector<Report> received = takeReports();
  ASSERT_EQ(received.size(), 1u);
  // The report text is printed on failure, so the reason the connection failed shows.
  ASSERT_EQ(received[0].code, 0) << received[0].text;
  const SpeechExchange exchange = recognizer_.exchanges().at(0);
  EXPECT_EQ(exchange.chunks, std::vector<std::string>{"abc"});
  EXPECT_EQ(received[0].text, SpeechRecognizer::describe(exchange));
}

TEST_F(Recording, RequestTargetKeepsTheUrlsQuery) {
  recognizer_.start();
  // The query holds a percent-escape, so it can be checked that the client sends it as written and
  // does not decode it.
  makeClient(recognizer_.url() + "?lang=en&x=a%20b");
  record({"abc"});
  // The path is followed by the query exactly as given.
  EXPECT_EQ(recognizer_.exchanges().at(0).target, std::string(SpeechRecognizer::kPath) + "?lang=en&x=a%20b");
  ASSERT_EQ(takeReports().at(0).code, 0);
}

TEST_F(Recording, EveryRecordingIsANewRequestWithTheSameHeaders) {
  recognizer_.start();
  makeClient(recognizer_.url());
  // Sizes 10, 11 and 12 with seeds 0 to 2 make each recording's body unique.
  for (unsigned i = 0; i < 3; ++i) record({patternBytes(10 + i, i)});
  ASSERT_TRUE(recognizer_.waitForDone(3, kWait));
  const auto exchanges = recognizer_.exchanges();
  ASSERT_EQ(exchanges.size(), 3u);
  for (unsigned i = 0; i < 3; ++i) {
    EXPECT_EQ(exchanges[i].chunks, std::vector<std::string>{patternBytes(10 + i, i)});
    // The param set once by makeClient goes out again with every request.
    EXPECT_EQ(exchanges[i].header("param"), kParam);
    EXPECT_TRUE(exchanges[i].problems.empty());
  }
  const auto received = takeReports();
  ASSERT_EQ(received.size(), 3u);
  for (const auto& report : received) EXPECT_EQ(report.code, 0);
}

// param is the text given to AsrEngine_Param; header is the value the recognizer must then
// receive.
struct ParamCase {
  const char* name;
  std::string param;
  std::string header;
};

// Lets gtest print the case by its name and not as raw bytes.
void PrintTo(const ParamCase& c, std::ostream* out) { *out << c.name; }

class ParamHeader : public SpeechlinkTest, public testing::WithParamInterface<ParamCase> {};

// The text is opaque: only what would end the header line early goes.
TEST_P(ParamHeader, IsTheTextWithoutLineBreaks) {
  recognizer_.start();
  makeClient(recognizer_.url());
  // Replaces the param that makeClient set before this recording.
  client_->AsrEngine_Param(GetParam().param);
  record({"x"});
  const SpeechExchange exchange = recognizer_.exchanges().at(0);
  EXPECT_TRUE(exchange.problems.empty()) << exchange.problems.front();
  EXPECT_EQ(exchange.headerCount("param"), 1u);
  EXPECT_EQ(exchange.header("param"), GetParam().header);
  // No X-Injected header shows that a line break in the param did not start a header of its own.
  EXPECT_EQ(exchange.headerCount("X-Injected"), 0u);
  EXPECT_EQ(takeReports().at(0).code, 0);
}

// CR, LF and NUL are removed and every other byte is kept; for example, "a\r\nb" becomes "ab", and
// pretty JSON keeps its indenting spaces with the newlines removed.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParamHeader,
    testing::Values(ParamCase{"compactJson", kParam, kParam},
                    ParamCase{"prettyJson", "{\n  \"fr\": \"windows-rq\",\n  \"uid\": \"7\"\n}\n",
                              "{  \"fr\": \"windows-rq\",  \"uid\": \"7\"}"},
                    ParamCase{"crlf", "a\r\nb", "ab"},
                    ParamCase{"bareCarriageReturn", "{\"uid\":\"1\rX-Injected: 1\"}", "{\"uid\":\"1X-Injected: 1\"}"},
                    ParamCase{"lineFeedThenHeader", "v\nX-Injected: 1", "vX-Injected: 1"},
                    ParamCase{"nul", std::string("a\0b", 3), "ab"},
                    ParamCase{"notJson", "uid=42; fm=aac", "uid=42; fm=aac"},
                    ParamCase{"utf8", "{\"t\":\"\xE4\xBD\xA0\xE5\xA5\xBD\"}", "{\"t\":\"\xE4\xBD\xA0\xE5\xA5\xBD\"}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Recording, ALaterParamReplacesTheEarlierOne) {
  recognizer_.start();
  makeClient(recognizer_.url());
  record({"1"});
  client_->AsrEngine_Param(R"({"uid":"second"})");
  record({"2"});
  const auto exchanges = recognizer_.exchanges();
  ASSERT_EQ(exchanges.size(), 2u);
  EXPECT_EQ(exchanges[0].header("param"), kParam);
  // A count of one shows that the new param replaced the old one and was not added beside it.
  EXPECT_EQ(exchanges[1].headerCount("param"), 1u);
  EXPECT_EQ(exchanges[1].header("param"), R"({"uid":"second"})");
}

TEST_F(Recording, CancelEndsTheBodyAndReportsNothing) {
  recognizer_.start();
  makeClient(recognizer_.url());
  client_->recordStart();
  send("first");
  send("second");
  // Both chunks are awaited before cancelling, so they are sure to be in the body the cancel ends.
  ASSERT_TRUE(recognizer_.waitForChunks(0, 2, kWait));
  client_->recordCancel();
  // A cancel passes nothing to the callback.
  EXPECT_TRUE(takeReports().empty());
  ASSERT_TRUE(recognizer_.waitForDone(1, kWait));
  const SpeechExchange cancelled = recognizer_.exchanges().at(0);
  EXPECT_TRUE(cancelled.ended);
  // The recognizer still answered the request, which the cancel ended and did not abort.
  EXPECT_TRUE(cancelled.answered);
  EXPECT_EQ(cancelled.chunks, (std::vector<std::string>{"first", "second"}));

  // Audio after the cancel is refused and goes nowhere; the next recording works.
  send("late");
  // Code 4 with this text is how audio is reported when no recording is open.
  EXPECT_EQ(takeReports(), (std::vector<Report>{{4, "m_pSpeechlink is null"}}));
  record({"next"});
  ASSERT_EQ(recognizer_.exchanges().size(), 2u);
  EXPECT_EQ(recognizer_.exchanges()[1].chunks, std::vector<std::string>{"next"});
  // The cancelled exchange still has exactly two chunks, so the late buffer did not reach it.
  EXPECT_EQ(recognizer_.exchanges()[0].chunks.size(), 2u);
  EXPECT_EQ(takeReports().at(0).code, 0);
}

TEST_F(Recording, AudioOutsideARecordingIsRefused) {
  recognizer_.start();
  makeClient(recognizer_.url());
  send("before start");
  record({"during"});
  send("after stop");
  const auto received = takeReports();
  ASSERT_EQ(received.size(), 3u);
  // The send before recordStart and the send after recordStop are both refused with the same code
  // 4 report.
  EXPECT_EQ(received[0], (Report{4, "m_pSpeechlink is null"}));
  EXPECT_EQ(received[1].code, 0);
  EXPECT_EQ(received[2], (Report{4, "m_pSpeechlink is null"}));
  EXPECT_EQ(recognizer_.exchanges().at(0).chunks, std::vector<std::string>{"during"});
}

TEST_F(Recording, AudioFileIsStreamedInPiecesAndStopped) {
  recognizer_.start();
  makeClient(recognizer_.url());
  const std::string audio = patternBytes(2500, 3);
  const std::string path = tempPath("audio.aac");
  writeFile(path, audio);
  client_->recordStart();
  // readAudioFile also ends the recording: by the time it returns, the exchange has ended and
  // there is a report.
  client_->readAudioFile(path);
  const SpeechExchange exchange = recognizer_.exchanges().at(0);
  EXPECT_TRUE(exchange.ended);
  // The file is sent in pieces of 1024 bytes: 2500 bytes give 1024, 1024 and the last 452.
  EXPECT_EQ(exchange.chunks, (std::vector<std::string>{audio.substr(0, 1024), audio.substr(1024, 1024),
                                                       audio.substr(2048)}));
  EXPECT_EQ(takeReports(), (std::vector<Report>{{0, SpeechRecognizer::describe(exchange)}}));
  // The recording is over: audio is refused again.
  send("x");
  // Code 4 shows that no recording is open any more.
  EXPECT_EQ(takeReports().at(0).code, 4);
}

TEST_F(Recording, MissingAudioFileSendsAnEmptyRecording) {
  recognizer_.start();
  makeClient(recognizer_.url());
  client_->recordStart();
  client_->readAudioFile(tempPath("missing.aac"));
  // A missing file still opens and ends a request with an empty body, and reports success.
  EXPECT_TRUE(recognizer_.exchanges().at(0).chunks.empty());
  EXPECT_TRUE(recognizer_.exchanges().at(0).ended);
  EXPECT_EQ(takeReports().at(0).code, 0);
}

}  // namespace
