#include "platform/pocojson.h"

#include <Poco/JSON/Parser.h>
#include <gtest/gtest.h>

using platform::indentedJson;

namespace {

Poco::JSON::Object::Ptr parse(const std::string& text) {
  Poco::JSON::Parser parser;
  return parser.parse(text).extract<Poco::JSON::Object::Ptr>();
}

TEST(IndentedJson, ObjectsSortMembersAndNestWithTwoBlanks) {
  auto object = parse(R"({"b":1,"a":"x/y","c":{"z":true,"y":null},"d":[1,"t"],"B":2.5})");
  EXPECT_EQ(indentedJson(object),
            "{\n"
            "  \"B\" : 2.5,\n"
            "  \"a\" : \"x\\/y\",\n"
            "  \"b\" : 1,\n"
            "  \"c\" : {\n"
            "    \"y\" : null,\n"
            "    \"z\" : true\n"
            "  },\n"
            "  \"d\" : [\n"
            "    1,\n"
            "    \"t\"\n"
            "  ]\n"
            "}");
}

TEST(IndentedJson, EmptyContainers) {
  EXPECT_EQ(indentedJson(parse("{}")), "{\n}");
  EXPECT_EQ(indentedJson(parse(R"({"a":{},"b":[]})")),
            "{\n"
            "  \"a\" : {\n"
            "  },\n"
            "  \"b\" : [\n"
            "\n"
            "  ]\n"
            "}");
}

TEST(IndentedJson, StringEscapes) {
  struct Case {
    std::string text, written;
  } cases[] = {
      {"a\"b", "\"a\\\"b\""},     {"a\\b", "\"a\\\\b\""},      {"http://x", "\"http:\\/\\/x\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},                   {"\x01", "\"\x01\""},
      {"\xE4\xB8\xAD", "\"\xE4\xB8\xAD\""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::indentedJsonString(c.text), c.written);
}

TEST(IndentedJson, MembersOrderedByBytesNotInsertion) {
  Poco::JSON::Object::Ptr object = new Poco::JSON::Object(Poco::JSON_PRESERVE_KEY_ORDER);
  object->set("zeta", 1);
  object->set("Alpha", 2);
  object->set("alpha", 3);
  EXPECT_EQ(indentedJson(object), "{\n  \"Alpha\" : 2,\n  \"alpha\" : 3,\n  \"zeta\" : 1\n}");
}

}  // namespace
