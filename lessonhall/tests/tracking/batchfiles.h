#pragma once

// Helpers of the tracking tests: the batch files of a folder and waiting for things to happen.
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace trackingtest {

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool isBatchFileName(const std::string& name) {
  static const std::regex guid(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})");
  return std::regex_match(name, guid);
}

struct BatchFile {
  std::string name;
  std::string text;
  Poco::JSON::Object::Ptr object;
  std::string logtype() const { return object->getValue<std::string>("logtype"); }
  Poco::JSON::Array::Ptr records() const { return object->getArray("extData"); }
};

// Every file of the folder (a test fails on names that are no batch file names by looking at them).
inline std::vector<BatchFile> batchFiles(const std::string& folder) {
  std::vector<BatchFile> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    BatchFile file;
    file.name = entry.path().filename().string();
    file.text = readFile(entry.path().string());
    try {
      Poco::JSON::Parser parser;
      file.object = parser.parse(file.text).extract<Poco::JSON::Object::Ptr>();
    } catch (...) {
    }
    files.push_back(file);
  }
  return files;
}

// All records of the folder's files of one log type.
inline std::vector<Poco::Dynamic::Var> recordsOf(const std::string& folder, const std::string& logtype) {
  std::vector<Poco::Dynamic::Var> records;
  for (const auto& file : batchFiles(folder)) {
    if (!file.object || file.logtype() != logtype) continue;
    auto array = file.records();
    for (size_t i = 0; array && i < array->size(); ++i) records.push_back(array->get(static_cast<unsigned>(i)));
  }
  return records;
}

inline std::string contentValue(const Poco::Dynamic::Var& record, const std::string& key) {
  auto object = record.extract<Poco::JSON::Object::Ptr>();
  auto content = object->getObject("ContentParam");
  return content && content->has(key) ? content->getValue<std::string>(key) : std::string("<none>");
}

// Waits until the condition holds; false when it still fails after a generous while.
inline bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 3000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

}  // namespace trackingtest
