#pragma once

// Qt 5's JSON reader leaks the object or array that a repeated key replaces. Readers of outside JSON that
// go through QJsonDocument ask this first and refuse a text that repeats a key in any object (no peer of
// ours writes one). Needs Poco::JSON.
#include <Poco/JSON/Handler.h>
#include <Poco/JSON/Parser.h>

#include <set>
#include <string>
#include <vector>

namespace platform {

namespace detail {

class RepeatedKeyFinder : public Poco::JSON::Handler {
 public:
  bool found() const { return found_; }
  void reset() override {
    keys_.clear();
    found_ = false;
  }
  void startObject() override { keys_.emplace_back(); }
  void endObject() override {
    if (!keys_.empty()) keys_.pop_back();
  }
  void startArray() override {}
  void endArray() override {}
  void key(const std::string& k) override {
    if (!keys_.empty() && !keys_.back().insert(k).second) found_ = true;
  }
  void null() override {}
  void value(int) override {}
  void value(unsigned) override {}
  void value(Poco::Int64) override {}
  void value(Poco::UInt64) override {}
  void value(const std::string&) override {}
  void value(double) override {}
  void value(bool) override {}

 private:
  std::vector<std::set<std::string>> keys_;
  bool found_ = false;
};

}  // namespace detail

// True when the text repeats a key within one object, or is not JSON at all.
inline bool jsonRepeatsAKey(const std::string& text) {
  Poco::SharedPtr<detail::RepeatedKeyFinder> finder(new detail::RepeatedKeyFinder);
  Poco::JSON::Parser parser(finder);
  parser.setDepth(1024);  // as deep as Qt's reader goes
  try {
    parser.parse(text);
  } catch (const Poco::Exception&) {
    return true;
  }
  return finder->found();
}

}  // namespace platform
