#pragma once

#include "devservice/speechrecognizer.h"
#include "speechlink/speechlinkexport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace speechtest {

constexpr std::chrono::seconds kWait{20};
// The network time-out for tests that expect answers, and the short one for those that expect a stall.
constexpr int kNormalTimeoutMs = 10000;
constexpr int kStallTimeoutMs = 300;

struct Report {
  int code;
  std::string text;
  bool operator==(const Report& other) const { return code == other.code && text == other.text; }
};
void PrintTo(const Report& report, std::ostream* out);

// What the result callbacks received. Two callbacks, to tell two registrations apart.
std::vector<Report>& reports();
std::vector<Report>& otherReports();
void recordReport(int code, std::string& text);
void recordOtherReport(int code, std::string& text);

std::vector<Report> takeReports();  // the reports so far, which are then forgotten

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
std::vector<std::string> readLines(const std::string& path);
// A fresh file path below the test's temp home.
std::string tempPath(const std::string& name);

// A buffer of size bytes that differs from the buffers of other seeds.
std::string patternBytes(size_t size, unsigned seed);

// Base of the tests: short network time-outs, no extra CA, an empty report list, a recognizer.
class SpeechlinkTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A facade with an engine for the recognizer and the test's callback.
  void makeClient(const std::string& url);
  // One recording of the given buffers, stopped.
  void record(const std::vector<std::string>& buffers);
  void send(const std::string& buffer);

  devservice::SpeechRecognizer recognizer_;
  std::unique_ptr<speechlinkExport> client_;
  std::string logFile_;
};

}  // namespace speechtest
