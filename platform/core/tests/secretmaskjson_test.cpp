// The secret masking on JSON texts, each masked text read back with POCO's parser: what goes in as JSON
// comes out as JSON, at every level of JSON texts carried inside strings too.
#include "platform/secretmask.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <gtest/gtest.h>

#include <string>

using namespace platform;

namespace {

struct JsonMaskCase {
  const char* name;
  std::string input;
  std::string masked;
};

void PrintTo(const JsonMaskCase& c, std::ostream* out) { *out << c.name; }

// Parses the text as JSON, and so every string in it that opens as an object or array does (the texts
// pushed inside arrays), down to a few levels. A failure names the text that did not parse.
void expectJsonDown(const std::string& text, int levels);

void expectJsonValue(const Poco::Dynamic::Var& value, int levels) {
  if (value.type() == typeid(Poco::JSON::Object::Ptr)) {
    for (const auto& member : *value.extract<Poco::JSON::Object::Ptr>()) expectJsonValue(member.second, levels);
  } else if (value.type() == typeid(Poco::JSON::Array::Ptr)) {
    for (const auto& element : *value.extract<Poco::JSON::Array::Ptr>()) expectJsonValue(element, levels);
  } else if (value.isString() && levels > 0) {
    const std::string text = value.convert<std::string>();
    if (!text.empty() && (text[0] == '{' || text[0] == '[')) expectJsonDown(text, levels - 1);
  }
}

void expectJsonDown(const std::string& text, int levels) {
  Poco::Dynamic::Var parsed;
  try {
    Poco::JSON::Parser parser;
    parsed = parser.parse(text);
  } catch (const Poco::Exception& e) {
    ADD_FAILURE() << "not JSON (" << e.displayText() << "): " << text;
    return;
  }
  expectJsonValue(parsed, levels);
}

class SecretJson : public testing::TestWithParam<JsonMaskCase> {};

TEST_P(SecretJson, MasksEveryValueAndStaysJson) {
  const JsonMaskCase& c = GetParam();
  {
    SCOPED_TRACE("input");
    expectJsonDown(c.input, 3);
  }
  const std::string masked = maskSecretsInText(c.input);
  EXPECT_EQ(masked, c.masked);
  SCOPED_TRACE("masked");
  expectJsonDown(masked, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SecretJson,
    testing::Values(
        // An object value is masked as an array value is: every value in it, its names kept.
        JsonMaskCase{"objectValue", R"({"session":{"id":"Zq7Wx9Pk2Lm4Nv8R"}})", R"({"session":{"id":"Zq7W****"}})"},
        JsonMaskCase{"objectValueNested",
                     R"({"auth":{"user":{"name":"bob","pin":12345678},"list":["abcdefgh",null]},"n":1})",
                     R"({"auth":{"user":{"name":"****","pin":"12****"},"list":["ab****",null]},"n":1})"},
        JsonMaskCase{"objectValueThenMembers",
                     R"({"session":{"a":"x"},"uid":"12345678","token":"0123456789abcdef"})",
                     R"({"session":{"a":"****"},"uid":"12345678","token":"0123****"})"},
        JsonMaskCase{"objectValueEmpty", R"({"session":{},"uid":5})", R"({"session":{},"uid":5})"},
        JsonMaskCase{"objectValueInArray", R"([{"cookie":{"lumuss":"abcdefghij","path":"/"}},7])",
                     R"([{"cookie":{"lumuss":"ab****","path":"****"}},7])"},
        // A number is masked into a string; null, true and false stay.
        JsonMaskCase{"number", R"({"appKey":1234567890123456})", R"({"appKey":"1234****"})"},
        JsonMaskCase{"numberShort", R"({"key":7,"n":7})", R"({"key":"****","n":7})"},
        JsonMaskCase{"numberSignedWithExponent", R"({"key":-12.5e+3})", R"({"key":"-1****"})"},
        JsonMaskCase{"numberSpaced", R"({"appKey" : 123456789 , "n" : 1})", R"({"appKey" : "12****" , "n" : 1})"},
        JsonMaskCase{"null", R"({"token":null})", R"({"token":null})"},
        JsonMaskCase{"trueAndFalse", R"({"token":true,"key":false,"sign": null})",
                     R"({"token":true,"key":false,"sign": null})"},
        JsonMaskCase{"literalsAndNumbersInArray", R"({"keys":[1234567890123456,null,true,false,{"n":5}]})",
                     R"({"keys":["1234****",null,true,false,{"n":"****"}]})"},
        // Inside a JSON string (an item pushed as text) the masked number's quotes are escaped, once per
        // level.
        JsonMaskCase{"escapedItem",
                     R"(["{\"appKey\":1234567890123456,\"token\":null,\"session\":{\"id\":\"Zq7Wx9Pk2Lm4Nv8R\"}}"])",
                     R"(["{\"appKey\":\"1234****\",\"token\":null,\"session\":{\"id\":\"Zq7W****\"}}"])"},
        JsonMaskCase{"escapedTwice", R"({"outer":"[\"{\\\"appKey\\\":1234567890123456}\"]"})",
                     R"({"outer":"[\"{\\\"appKey\\\":\\\"1234****\\\"}\"]"})"},
        JsonMaskCase{"escapedNumberSpelledByEscapes", R"(["{\"key\":\u0031\u00322345678}"])",
                     R"(["{\"key\":\"12****\"}"])"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
