/*
 * Collects what the tests observe and builds each test's client. The result callbacks append to
 * two static lists under one mutex, and takeReports empties the main list as it returns it. SetUp
 * resets the shared time-out and CA setting and clears both lists, so no test sees another's
 * reports. makeClient must run before send or record: it creates the facade with recordReport as
 * its callback, a fresh log file and the default param.
 */
#include "speechlinktesting.h"

#include "testenvironment.h"

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>

namespace speechtest {

namespace {
// One lock guards both report lists, because callbacks may run on threads other than the test's.
std::mutex reportMutex;
}

void PrintTo(const Report& report, std::ostream* out) { *out << "{" << report.code << ", \"" << report.text << "\"}"; }

std::vector<Report>& reports() {
  static std::vector<Report> list;
  return list;
}

std::vector<Report>& otherReports() {
  static std::vector<Report> list;
  return list;
}

// Copies the text, so the list holds its own strings after the callback returns.
void recordReport(int code, std::string& text) {
  std::lock_guard<std::mutex> lock(reportMutex);
  reports().push_back({code, text});
}

void recordOtherReport(int code, std::string& text) {
  std::lock_guard<std::mutex> lock(reportMutex);
  otherReports().push_back({code, text});
}

std::vector<Report> takeReports() {
  std::lock_guard<std::mutex> lock(reportMutex);
  std::vector<Report> taken;
  // Swapping leaves the shared list empty, so each report is returned only once.
  taken.swap(reports());
  return taken;
}

std::string readFile(const std::string& path) {
  // A path that cannot be opened yields an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::string> readLines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(readFile(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string tempPath(const std::string& name) {
  // The counter prefix keeps repeated names distinct, so two calls with "tls" never share a path.
  static std::atomic<int> counter{0};
  return lumtest::tempHome() + "/" + std::to_string(++counter) + "-" + name;
}

std::string patternBytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  // Adding seed*7 shifts every byte between seeds, and i>>7 changes the pattern every 128 bytes so
  // it does not repeat every 256; for example, i=1 and seed=3 give 131+21+0=152.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 7)) & 0xFF);
  return bytes;
}

void SpeechlinkTest::SetUp() {
  speechlinkExport::setNetworkTimeout(kNormalTimeoutMs);
  speechlinkExport::setTrustedCaFile("");
  // Drops reports left over from an earlier test.
  takeReports();
  otherReports().clear();
  logFile_ = tempPath("speechlink.log");
}

void SpeechlinkTest::TearDown() {
  client_.reset();
  recognizer_.stop();
}

void SpeechlinkTest::makeClient(const std::string& url) {
  client_ = std::make_unique<speechlinkExport>();
  // An ASSERT here only ends makeClient; the calling test carries on with the failure recorded.
  ASSERT_TRUE(client_->iniAsrEngine(url, &recordReport)) << url;
  client_->setLogFile(logFile_);
  // This text is the one recording_test.cpp keeps as kParam.
  client_->AsrEngine_Param(R"({"fr":"windows-rq","fm":"aac","uid":"42"})");
}

void SpeechlinkTest::send(const std::string& buffer) {
  client_->onRecordData(reinterpret_cast<const unsigned char*>(buffer.data()), static_cast<int>(buffer.size()));
}

void SpeechlinkTest::record(const std::vector<std::string>& buffers) {
  client_->recordStart();
  for (const auto& buffer : buffers) send(buffer);
  client_->recordStop();
}

}  // namespace speechtest
