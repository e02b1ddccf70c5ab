// Making the engine: accepted and rejected URLs, calls without an engine, a second registration, and the
// process-wide session that the facades share.
#include "speechlinktesting.h"

using namespace speechtest;
using devservice::SpeechRecognizer;
using devservice::SpeechReply;

namespace {

// Code 4 is what each operation reports on a facade without an engine; a refused registration
// reports code 5 with the same text instead.
const Report kNoEngine{4, "m_pSpeechlink is null"};

// The name labels the generated test and is what PrintTo prints.
struct UrlCase {
  const char* name;
  std::string url;
};

// Used by gtest when it prints a parameter, so a failing case shows its short name and not the
// URL's bytes.
void PrintTo(const UrlCase& c, std::ostream* out) { *out << c.name; }

class RejectedUrl : public SpeechlinkTest, public testing::WithParamInterface<UrlCase> {};

// A refused URL leaves no engine, and the callback passed to the refused registration still
// receives the reports.
TEST_P(RejectedUrl, LeavesTheFacadeWithoutEngine) {
  speechlinkExport client;
  EXPECT_FALSE(client.iniAsrEngine(GetParam().url, &recordReport));
  EXPECT_EQ(takeReports(), (std::vector<Report>{{5, "m_pSpeechlink is null"}}));

  // Every operation now reports the missing engine, once each, to the callback given above.
  const std::string logFile = tempPath("nolog.log");
  // These are seven calls, matching the seven kNoEngine reports expected below.
  const unsigned char byte = 1;
  client.setLogFile(logFile);
  client.AsrEngine_Param("{}");
  client.recordStart();
  client.onRecordData(&byte, 1);
  client.recordStop();
  client.recordCancel();
  client.readAudioFile(tempPath("missing.aac"));
  EXPECT_EQ(takeReports(), std::vector<Report>(7, kNoEngine));
  // Without an engine, setLogFile opened no file, so nothing was written to this path.
  EXPECT_TRUE(readFile(logFile).empty());
}

// Only http and https are accepted; other schemes, no scheme, an empty text, an unparsable host
// and a port above 65535 are each refused.
INSTANTIATE_TEST_SUITE_P(Urls, RejectedUrl,
                         testing::Values(UrlCase{"ftp", "ftp://127.0.0.1/audio2words/dynamic/recognize"},
                                         UrlCase{"file", "file:///etc/passwd"},
                                         UrlCase{"ws", "ws://127.0.0.1:1/x"},
                                         UrlCase{"httpsPlus", "https+x://127.0.0.1/x"},
                                         UrlCase{"noScheme", "127.0.0.1/audio2words/dynamic/recognize"},
                                         UrlCase{"empty", ""},
                                         UrlCase{"unparsable", "http://[::1/x"},
                                         UrlCase{"badPort", "http://127.0.0.1:99999/x"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The refusal goes to the first callback only; the facade stays free for a registration with
// another callback.
TEST_F(SpeechlinkTest, ARejectedUrlMayBeFollowedByAGoodOne) {
  recognizer_.start();
  speechlinkExport client;
  EXPECT_FALSE(client.iniAsrEngine("ftp://127.0.0.1/x", &recordOtherReport));
  EXPECT_TRUE(client.iniAsrEngine(recognizer_.url(), &recordReport));
  client.AsrEngine_Param("{}");
  client.recordStart();
  client.recordStop();
  EXPECT_EQ(takeReports().at(0).code, 0);
  EXPECT_EQ(otherReports(), (std::vector<Report>{{5, "m_pSpeechlink is null"}}));
}

// The scheme is compared without regard to case: the leading "http" of the service's URL is
// swapped for "HTTP" and the recording still succeeds.
TEST_F(SpeechlinkTest, CapitalSchemeIsAccepted) {
  recognizer_.start();
  std::string url = recognizer_.url();
  url.replace(0, 4, "HTTP");
  makeClient(url);
  record({"audio"});
  EXPECT_EQ(takeReports().at(0).code, 0);
}

// A null callback makes no engine, so the facade can still be registered.
TEST_F(SpeechlinkTest, NullCallbackIsRefused) {
  recognizer_.start();
  speechlinkExport client;
  EXPECT_FALSE(client.iniAsrEngine(recognizer_.url(), nullptr));
  // Still no engine: a good registration follows.
  EXPECT_TRUE(client.iniAsrEngine(recognizer_.url(), &recordReport));
}

// A second registration on a facade that has an engine is refused without a report, and the first
// URL and callback stay in use.
TEST_F(SpeechlinkTest, SecondRegistrationKeepsTheFirstEngineAndCallback) {
  devservice::SpeechRecognizer other;
  recognizer_.start();
  other.start();
  makeClient(recognizer_.url());
  EXPECT_FALSE(client_->iniAsrEngine(other.url(), &recordOtherReport));
  record({"audio"});
  EXPECT_EQ(recognizer_.exchanges().size(), 1u);
  EXPECT_TRUE(other.exchanges().empty());
  EXPECT_EQ(takeReports().at(0).code, 0);
  EXPECT_TRUE(otherReports().empty());
}

// Making the other engine replaced the process-wide session, so this facade's recording goes to
// the second service.
TEST_F(SpeechlinkTest, AllFacadesSendThroughTheSessionMadeLast) {
  devservice::SpeechRecognizer second;
  recognizer_.start();
  second.start();
  makeClient(recognizer_.url());
  speechlinkExport other;
  ASSERT_TRUE(other.iniAsrEngine(second.url(), &recordOtherReport));
  other.AsrEngine_Param(R"({"uid":"other"})");

  record({"from the first facade"});
  // The first service sees nothing, because its session was replaced before the recording began.
  EXPECT_TRUE(recognizer_.exchanges().empty());
  ASSERT_EQ(second.exchanges().size(), 1u);
  // Through the other session, with this facade's own request.
  EXPECT_EQ(second.exchanges()[0].header("param"), R"({"fr":"windows-rq","fm":"aac","uid":"42"})");
  EXPECT_EQ(second.exchanges()[0].chunks, std::vector<std::string>{"from the first facade"});
  EXPECT_EQ(takeReports().at(0).code, 0);
  EXPECT_TRUE(otherReports().empty());
}

TEST_F(SpeechlinkTest, ReplacedSessionFailsTheRecordingOpenOnIt) {
  devservice::SpeechRecognizer second;
  recognizer_.start();
  second.start();
  makeClient(recognizer_.url());
  client_->recordStart();
  send("before");
  // Waiting for the chunk makes sure the exchange is open on the first connection before that
  // connection is replaced.
  ASSERT_TRUE(recognizer_.waitForChunks(0, 1, kWait));

  // A new engine replaces the session and closes its connection under the open recording.
  speechlinkExport other;
  ASSERT_TRUE(other.iniAsrEngine(second.url(), &recordOtherReport));
  // This send and the stop both meet the replaced exchange; whether one or two reports come
  // depends on where the failure is caught, so each report is checked for code 1.
  send("after");
  client_->recordStop();
  const auto received = takeReports();
  ASSERT_FALSE(received.empty());
  for (const auto& report : received) EXPECT_EQ(report, (Report{1, "poco catch error!"}));
  ASSERT_TRUE(recognizer_.waitForDone(1, kWait));
  // The zero-size chunk never went out, so the service must not treat the partial audio as a whole
  // recording.
  EXPECT_FALSE(recognizer_.exchanges()[0].ended);

  // The next recording goes through the new session.
  record({"next"});
  EXPECT_EQ(second.exchanges().at(0).chunks, std::vector<std::string>{"next"});
  EXPECT_EQ(takeReports().at(0).code, 0);
}

// true: the first facade goes on sending; false: it stops.
class TakenOver : public SpeechlinkTest, public testing::WithParamInterface<bool> {};

// Both facades share one session; other.recordStart opens a new exchange there, which closes the
// first facade's connection without ending its body.
TEST_P(TakenOver, RecordingFailsWithoutEndingOrHarmingTheOther) {
  recognizer_.start();
  makeClient(recognizer_.url());
  speechlinkExport other;
  ASSERT_TRUE(other.iniAsrEngine(recognizer_.url(), &recordOtherReport));
  other.AsrEngine_Param(R"({"uid":"other"})");

  client_->recordStart();
  send("mine");
  ASSERT_TRUE(recognizer_.waitForChunks(0, 1, kWait));
  other.recordStart();
  const unsigned char theirs[] = {'t'};
  other.onRecordData(theirs, 1);
  if (GetParam()) {
    send("mine again");
  } else {
    client_->recordStop();
  }
  // Exactly one failure is reported to the first facade, whether it sends or stops.
  EXPECT_EQ(takeReports(), (std::vector<Report>{{1, "poco catch error!"}}));
  other.onRecordData(theirs, 1);
  other.recordStop();
  // The other facade's recording is unharmed: one success report, and both of its chunks reach the
  // service.
  EXPECT_EQ(otherReports().size(), 1u);
  EXPECT_EQ(otherReports().at(0).code, 0);

  // Both exchanges must be finished on the service side before their records are compared.
  ASSERT_TRUE(recognizer_.waitForDone(2, kWait));
  const auto exchanges = recognizer_.exchanges();
  EXPECT_FALSE(exchanges[0].ended);  // the first recording was dropped, not passed off as complete
  EXPECT_EQ(exchanges[0].chunks, std::vector<std::string>{"mine"});
  EXPECT_TRUE(exchanges[1].ended);
  EXPECT_EQ(exchanges[1].chunks, (std::vector<std::string>{"t", "t"}));
}

INSTANTIATE_TEST_SUITE_P(FirstFacade, TakenOver, testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "sends" : "stops"); });

// The facade's destructor closes the connection under the open recording: the body is not ended
// and nothing is reported.
TEST_F(SpeechlinkTest, DestroyingAFacadeDropsItsOpenRecording) {
  recognizer_.start();
  makeClient(recognizer_.url());
  client_->recordStart();
  send("half a sentence");
  ASSERT_TRUE(recognizer_.waitForChunks(0, 1, kWait));
  client_.reset();
  ASSERT_TRUE(recognizer_.waitForDone(1, kWait));
  EXPECT_FALSE(recognizer_.exchanges()[0].ended);
  EXPECT_TRUE(takeReports().empty());
}

// The second recordStart opens a new exchange, which drops the first; only the second recording's
// reply is reported.
TEST_F(SpeechlinkTest, StartingTwiceDropsTheFirstRecording) {
  recognizer_.start();
  makeClient(recognizer_.url());
  client_->recordStart();
  send("first");
  ASSERT_TRUE(recognizer_.waitForChunks(0, 1, kWait));
  client_->recordStart();
  send("second");
  client_->recordStop();
  ASSERT_TRUE(recognizer_.waitForDone(2, kWait));
  const auto exchanges = recognizer_.exchanges();
  EXPECT_FALSE(exchanges[0].ended);
  EXPECT_EQ(exchanges[1].chunks, std::vector<std::string>{"second"});
  EXPECT_EQ(takeReports(), (std::vector<Report>{{0, SpeechRecognizer::describe(exchanges[1])}}));
}

}  // namespace
