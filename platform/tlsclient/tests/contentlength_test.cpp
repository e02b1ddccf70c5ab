#include "platform/contentlength.h"

#include <Poco/Net/HTTPResponse.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = platform::ContentLengthFields::Kind;

// What a reply's Content-Length fields say together, as both the network core and the browser's request
// proxy read them: digits alone (blanks around them aside) make a length, up to 63 bits; fields that say
// one number are one length however they write it; a later field that says another is a conflict, also
// when it is no number itself; field names in any letter case.
TEST(ContentLengthFields, OneLengthHoweverWrittenAndAConflictWhenTwoDiffer) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> fields;
    Kind kind;
    int64_t length;
  } cases[] = {
      {"no field", {}, Kind::kNone, -1},
      {"one length", {{"Content-Length", "5"}}, Kind::kLength, 5},
      {"blanks around it", {{"Content-Length", " \t5 "}}, Kind::kLength, 5},
      {"the largest length", {{"Content-Length", "9223372036854775807"}}, Kind::kLength, INT64_MAX},
      {"one length written twice", {{"Content-Length", "5"}, {"content-length", "05"}}, Kind::kLength, 5},
      {"a zero", {{"Content-Length", "0"}, {"Content-Length", "000"}}, Kind::kLength, 0},
      {"two that differ", {{"Content-Length", "3"}, {"Content-Length", "5"}}, Kind::kConflicting, -1},
      {"a later one that is no number", {{"Content-Length", "5"}, {"CONTENT-LENGTH", "5x"}}, Kind::kConflicting, -1},
      {"a third that differs", {{"Content-Length", "5"}, {"Content-Length", "5"}, {"Content-Length", "6"}},
       Kind::kConflicting, -1},
      {"a list of lengths", {{"Content-Length", "5,5"}}, Kind::kNoLength, -1},
      {"a signed length", {{"Content-Length", "+5"}}, Kind::kNoLength, -1},
      {"a negative length", {{"Content-Length", "-5"}}, Kind::kNoLength, -1},
      {"an empty field", {{"Content-Length", ""}}, Kind::kNoLength, -1},
      {"a length beyond 63 bits", {{"Content-Length", "9223372036854775808"}}, Kind::kNoLength, -1},
      {"the same text that is no number twice", {{"Content-Length", "x"}, {"Content-Length", " x"}},
       Kind::kNoLength, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Poco::Net::HTTPResponse reply;
    for (const auto& [name, value] : c.fields) reply.add(name, value);
    reply.add("X-Other", "7");
    const platform::ContentLengthFields fields = platform::contentLengthFieldsOf(reply);
    EXPECT_EQ(fields.kind, c.kind);
    EXPECT_EQ(fields.length, c.length);
  }
}

}  // namespace
