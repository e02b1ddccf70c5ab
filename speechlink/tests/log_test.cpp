// The library's own log file: line form, the lines of a recording, secrets masked, one line per message.
#include "devservice/tricklingend.h"
#include "speechlinktesting.h"

#include <regex>

using namespace speechtest;

namespace {

// The lines without their time stamps, after checking the stamp's form.
std::vector<std::string> messages(const std::string& path) {
  static const std::regex stamp(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] )");
  std::vector<std::string> result;
  for (const auto& line : readLines(path)) {
    EXPECT_TRUE(std::regex_search(line, stamp)) << line;
    result.push_back(line.size() >= 22 ? line.substr(22) : line);
  }
  return result;
}

bool contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST_F(SpeechlinkTest, ARecordingWritesItsLinesInOrder) {
  recognizer_.start();
  makeClient(recognizer_.url());
  record({"audio"});
  const std::string reply = takeReports().at(0).text;
  const std::string param = R"({"fr":"windows-rq","fm":"aac","uid":"42"})";
  // The lines of iniAsrEngine come before any log file is open and are dropped.
  EXPECT_EQ(messages(logFile_), (std::vector<std::string>{
                                    "speechlinkLog::createLogFile path=" + logFile_,
                                    "speechlinkHttp::setLogFile path=" + logFile_,
                                    "speechlinkExport::setLogFile path=" + logFile_,
                                    "speechlinkHttp::AsrEngine_new param=" + param,
                                    "speechlinkExport::AsrEngine_Param param=" + param,
                                    "speechlinkHttp::recordStart",
                                    "speechlinkExport::recordStart",
                                    "speechlinkHttp::recordStop success: sResult=" + reply,
                                    "speechlinkHttp::recordStop sResult=" + reply,
                                    "speechlinkExport::recordStop",
                                }));
}

TEST_F(SpeechlinkTest, SecretsAreMaskedAndEveryMessageIsOneLine) {
  recognizer_.start();
  makeClient(recognizer_.url());
  // The log is the library's: a second engine's lines go to the file open now.
  speechlinkExport other;
  ASSERT_TRUE(other.iniAsrEngine(recognizer_.url() + "?access_token=0123456789abcdef&lang=en", &recordOtherReport));
  other.AsrEngine_Param("{\"uid\":\"42\",\n\"appKey\":\"fedcba9876543210\"}");
  other.recordStart();
  other.recordStop();

  const std::string text = readFile(logFile_);
  EXPECT_EQ(text.find("0123456789abcdef"), std::string::npos) << text;
  EXPECT_EQ(text.find("fedcba9876543210"), std::string::npos) << text;
  const auto lines = messages(logFile_);
  EXPECT_TRUE(contains(lines, "speechlinkExport::iniAsrEngine url=" + recognizer_.url() +
                                  "?access_token=0123****&lang=en"));
  EXPECT_TRUE(contains(lines, R"(speechlinkHttp::AsrEngine_new param={"uid":"42","appKey":"fedc****"})"));
  EXPECT_TRUE(contains(lines, R"(speechlinkExport::AsrEngine_Param param={"uid":"42",\n"appKey":"fedc****"})"));
  // The service still receives the whole text.
  EXPECT_EQ(recognizer_.exchanges().at(0).header("param"), R"({"uid":"42","appKey":"fedcba9876543210"})");
}

TEST_F(SpeechlinkTest, ReplyWithLineBreaksIsLoggedOnOneLine) {
  devservice::SpeechReply reply;
  reply.body = "{\n  \"status\": 0,\n  \"text\": \"two\\nlines\"\n}";
  recognizer_.setReply(reply);
  recognizer_.start();
  makeClient(recognizer_.url());
  record({"audio"});
  EXPECT_EQ(takeReports(), (std::vector<Report>{{0, *reply.body}}));
  EXPECT_TRUE(contains(messages(logFile_),
                       R"(speechlinkHttp::recordStop sResult={\n  "status": 0,\n  "text": "two\nlines"\n})"));
}

TEST_F(SpeechlinkTest, ALaterLogFileTakesOverAndTheFirstKeepsItsLines) {
  recognizer_.start();
  makeClient(recognizer_.url());
  const std::string second = tempPath("second.log");
  client_->setLogFile(second);
  record({"audio"});
  EXPECT_FALSE(contains(messages(logFile_), "recordStart"));
  EXPECT_TRUE(contains(messages(second), "speechlinkExport::recordStart"));
  EXPECT_TRUE(contains(messages(second), "speechlinkLog::createLogFile path=" + second));

  // A file that cannot be opened leaves the log where it is.
  client_->setLogFile(tempPath("no-such-folder") + "/x.log");
  client_->recordStart();
  client_->recordCancel();
  EXPECT_TRUE(contains(messages(second), "speechlinkExport::recordCancel"));
}

// A failure's text built from the service's reply (POCO names the field it could not read) is logged with
// its control characters as "?" and bounded, where the escapes reached the log file as sent.
TEST_F(SpeechlinkTest, AFailuresTextFromTheServiceIsLoggedPrintable) {
  devservice::TricklingEnd service(
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\x1b]0;pwned\x07\x1b[2J" + std::string(3000, 'x') + "\r\n\r\nhello", ""});
  makeClient("http://127.0.0.1:" + std::to_string(service.port()) + devservice::SpeechRecognizer::kPath);
  client_->recordStart();
  client_->recordStop();
  EXPECT_EQ(takeReports(), (std::vector<Report>{{1, "poco catch error!"}}));
  const std::string log = readFile(logFile_);
  EXPECT_NE(log.find("speechlinkHttp::recordStop Syntax error: Not a valid integer: 5?]0;pwned??[2Jxxx"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << "an escape reached the log";
  EXPECT_EQ(log.find(std::string(1100, 'x')), std::string::npos) << "the whole field reached the log";
}

TEST_F(SpeechlinkTest, LogFileIsAppendedTo) {
  writeFile(logFile_, "earlier line\n");
  recognizer_.start();
  makeClient(recognizer_.url());
  const auto lines = readLines(logFile_);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "earlier line");
}

}  // namespace
