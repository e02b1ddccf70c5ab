/*
 * Checks the writer against exact expected texts: byte-ordered members with two-blank nesting, the
 * layout of empty containers, and the escape of each byte class. It also checks that control bytes
 * in keys and values leave no raw byte below 0x20 other than line feeds, and that they parse back
 * unchanged.
 */
#include "platform/pocojson.h"

#include <Poco/JSON/Parser.h>
#include <gtest/gtest.h>

using platform::indentedJson;

namespace {

// Poco's extract throws when the parsed root is not an object, so this helper serves only object
// texts.
Poco::JSON::Object::Ptr parse(const std::string& text) {
  Poco::JSON::Parser parser;
  return parser.parse(text).extract<Poco::JSON::Object::Ptr>();
}

TEST(IndentedJson, ObjectsSortMembersAndNestWithTwoBlanks) {
  // "B" is expected first by byte order, and "x/y" is expected with its slash escaped.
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
  // The closing bracket follows indent minus step blanks, zero at the top level. An empty array
  // keeps a blank line because the array layout always writes a line feed before "]".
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
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      // The other bytes below 0x20 as Qt writes them, so that the text stays JSON.
      {std::string("\x00\x01\x0B\x1F", 4), R"("\u0000\u0001\u000b\u001f")"},
      {"a\x01/b", R"("a\u0001\/b")"},
      {"\x7F", "\"\x7F\""},
      {"\xE4\xB8\xAD", "\"\xE4\xB8\xAD\""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::indentedJsonString(c.text), c.written);
}

TEST(IndentedJson, ControlBytesInKeysAndValuesReadBackAsWritten) {
  Poco::JSON::Object::Ptr object = new Poco::JSON::Object;
  const std::string bytes("a\x01" "b\x0B" "c\x1F" "d");
  object->set(bytes, bytes);
  Poco::JSON::Array::Ptr list = new Poco::JSON::Array;
  list->add(std::string("\x02"));
  object->set("list", list);
  const std::string text = indentedJson(object);
  // Every byte below 0x20 must be absent except the line feed, which the layout itself writes.
  for (char c = 0; c < 0x20; ++c) {
    if (c != '\n') {
      EXPECT_EQ(text.find(c), std::string::npos) << int(c);
    }
  }
  const Poco::JSON::Object::Ptr read = parse(text);
  EXPECT_EQ(read->getValue<std::string>(bytes), bytes);
  EXPECT_EQ(read->getArray("list")->getElement<std::string>(0), "\x02");
}

TEST(IndentedJson, MembersOrderedByBytesNotInsertion) {
  // With JSON_PRESERVE_KEY_ORDER the object iterates as zeta, Alpha, alpha. The expected Alpha
  // (0x41), alpha (0x61), zeta order can therefore only come from the writer's sort.
  Poco::JSON::Object::Ptr object = new Poco::JSON::Object(Poco::JSON_PRESERVE_KEY_ORDER);
  object->set("zeta", 1);
  object->set("Alpha", 2);
  object->set("alpha", 3);
  EXPECT_EQ(indentedJson(object), "{\n  \"Alpha\" : 2,\n  \"alpha\" : 3,\n  \"zeta\" : 1\n}");
}

}  // namespace
