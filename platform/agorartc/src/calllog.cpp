#include "calllog.h"

#include "agorartc/testing/calllog.h"

#include <mutex>

namespace agorartc {

namespace {

struct CallLog {
  std::mutex mutex;
  bool recording = false;  // a program that is no test never keeps its calls
  std::vector<std::string> lines;
};

CallLog& log() {
  static CallLog* calls = new CallLog;  // lives to the end of the process: engines may record at exit
  return *calls;
}

}  // namespace

void recordCall(const std::string& name, const std::vector<std::string>& arguments) {
  std::lock_guard<std::mutex> lock(log().mutex);
  if (!log().recording) return;
  std::string line = name;
  for (const std::string& argument : arguments) line += " " + argument;
  log().lines.push_back(std::move(line));
}

namespace testing {

__attribute__((visibility("default"))) void startRecordingCalls() {
  std::lock_guard<std::mutex> lock(log().mutex);
  log().lines.clear();
  log().recording = true;
}

__attribute__((visibility("default"))) void stopRecordingCalls() {
  std::lock_guard<std::mutex> lock(log().mutex);
  log().recording = false;
  log().lines.clear();
}

__attribute__((visibility("default"))) std::vector<std::string> calls() {
  std::lock_guard<std::mutex> lock(log().mutex);
  return log().lines;
}

__attribute__((visibility("default"))) void clearCalls() {
  std::lock_guard<std::mutex> lock(log().mutex);
  log().lines.clear();
}

}  // namespace testing
}  // namespace agorartc
