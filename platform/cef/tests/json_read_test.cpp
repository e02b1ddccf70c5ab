/*
 * Checks the JSON reader through the engine entry points, `CefParseJSON` and
 * `CefParseJSONAndReturnError`, and one direct strict UTF-8 reader. Every accepted text is written
 * back with the default writer, so each expectation is a canonical text: sorted keys, no blanks,
 * and doubles marked by a fraction or exponent. Refused texts must yield no value, an exact error
 * code and an exact "Line, column" message. A final test replays a fuzz corpus folder, named by an
 * environment variable, through the fuzz entry point.
 */
#include "cef/json.h"
#include "jsontext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

// Entry point of the fuzz target, declared here so the corpus test can feed it each file's bytes
// directly.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Compares by re-serialising, so one expected string covers value types, key order and number form
// at once.
std::string rewrite(CefRefPtr<CefValue> value) { return CefWriteJSON(value, JSON_WRITER_DEFAULT).ToString(); }

// One accepted input: the text, the parser options it is read with, and the exact text the default
// writer must produce from the result.
struct ReadCase {
  const char* name;
  std::string text;
  cef_json_parser_options_t options;
  std::string written;  // the value written back
};

class JsonReads : public testing::TestWithParam<ReadCase> {};

TEST_P(JsonReads, ToTheValueWrittenBack) {
  const auto& c = GetParam();
  // Both outputs start at values a successful parse must overwrite: an error code that is not
  // JSON_NO_ERROR, and a non-empty message. A parser that left them untouched on success would
  // fail here.
  cef_json_parser_error_t code = JSON_PARSE_ERROR_COUNT;
  CefString message("stale");
  CefRefPtr<CefValue> value = CefParseJSONAndReturnError(c.text, c.options, code, message);
  ASSERT_TRUE(value) << message.ToString();
  EXPECT_EQ(code, JSON_NO_ERROR);
  EXPECT_TRUE(message.empty());
  EXPECT_EQ(rewrite(value), c.written);
}

// Short name for the one option besides JSON_PARSER_RFC used here; it permits a single comma
// before a closing bracket or brace.
const auto kTrailing = JSON_PARSER_ALLOW_TRAILING_COMMAS;

// The cases also fix number and nesting rules. The later duplicate key replaces the earlier one.
// "-0" stays an int and prints "0". Values up to 2147483647 and down to -2147483648 stay ints, but
// 2147483648 becomes a double and prints "2147483648.0". "1e-400" underflows to 0.0. One hundred
// nested lists are accepted, and the tooDeep case below shows that 101 are refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, JsonReads,
    testing::Values(
        ReadCase{"invokeArguments", R"({"arguments":[1,2.5,"s",true,null,{},[]]})", JSON_PARSER_RFC,
                 R"({"arguments":[1,2.5,"s",true,null,{},[]]})"},
        ReadCase{"whitespaceDropped", " {\r\n\t\"b\" : [ 1 , 2 ] ,\n \"a\" : { } } ", JSON_PARSER_RFC,
                 R"({"a":{},"b":[1,2]})"},
        ReadCase{"laterDuplicateWins", R"({"a":1,"a":"two"})", JSON_PARSER_RFC, R"({"a":"two"})"},
        ReadCase{"trailingCommaInList", "[1,]", kTrailing, "[1]"},
        ReadCase{"trailingCommaInObject", R"({"a":1,})", kTrailing, R"({"a":1})"},
        ReadCase{"trailingCommasNested", R"({"arguments":[1,2.5,"s",true,null,{},[],],})", kTrailing,
                 R"({"arguments":[1,2.5,"s",true,null,{},[]]})"},
        ReadCase{"trailingCommaAfterBlanks", "[ 1 , \n ]", kTrailing, "[1]"},
        ReadCase{"minusZeroIsInt", "-0", JSON_PARSER_RFC, "0"},
        ReadCase{"wholeDoubleStaysDouble", "1.0", JSON_PARSER_RFC, "1.0"},
        ReadCase{"exponentIsDouble", "1E2", JSON_PARSER_RFC, "100.0"},
        ReadCase{"largestInt", "2147483647", JSON_PARSER_RFC, "2147483647"},
        ReadCase{"smallestInt", "-2147483648", JSON_PARSER_RFC, "-2147483648"},
        ReadCase{"beyondIntIsDouble", "2147483648", JSON_PARSER_RFC, "2147483648.0"},
        ReadCase{"hugeIntIsDouble", "123456789012345678901234", JSON_PARSER_RFC, "1.2345678901234569e+23"},
        ReadCase{"underflowIsZero", "1e-400", JSON_PARSER_RFC, "0.0"},
        ReadCase{"smallFraction", "[0.1,-0.000001,1e-7]", JSON_PARSER_RFC, "[0.1,-0.000001,1e-7]"},
        ReadCase{"escapesDecoded", R"(["\/\"\\\b\f\n\r\t","\u0041\u00e9\u4e2d"])", JSON_PARSER_RFC,
                 "[\"/\\\"\\\\\\b\\f\\n\\r\\t\",\"A\xC3\xA9\xE4\xB8\xAD\"]"},
        ReadCase{"surrogatePair", R"("\ud83d\ude00")", JSON_PARSER_RFC, "\"\xF0\x9F\x98\x80\""},
        ReadCase{"escapedNul", R"("a\u0000b")", JSON_PARSER_RFC, R"("a\u0000b")"},
        ReadCase{"rawControlCharacterTaken", "\"a\x01\tb\"", JSON_PARSER_RFC, R"("a\u0001\tb")"},
        ReadCase{"byteOrderMarkSkipped", "\xEF\xBB\xBF{\"a\":true}", JSON_PARSER_RFC, R"({"a":true})"},
        ReadCase{"scalarRoots", "[true,false,null,\"x\"]", JSON_PARSER_RFC, R"([true,false,null,"x"])"},
        ReadCase{"utf8Kept", "{\"\xE4\xB8\xAD\":\"\xF0\x9F\x98\x80\"}", JSON_PARSER_RFC,
                 "{\"\xE4\xB8\xAD\":\"\xF0\x9F\x98\x80\"}"},
        ReadCase{"hundredLevels", std::string(100, '[') + std::string(100, ']'), JSON_PARSER_RFC,
                 std::string(100, '[') + std::string(100, ']')}),
    [](const auto& info) { return std::string(info.param.name); });

// One refused input: the text, its options, and the error code and full message the parser must
// report.
struct ErrorCase {
  const char* name;
  std::string text;
  cef_json_parser_options_t options;
  cef_json_parser_error_t code;
  std::string message;
};

class JsonRefuses : public testing::TestWithParam<ErrorCase> {};

// Both entry points must refuse the text. The code starts at JSON_NO_ERROR and the message starts
// empty, so the error overload must set both itself.
TEST_P(JsonRefuses, WithTheErrorAndNoValue) {
  const auto& c = GetParam();
  EXPECT_FALSE(CefParseJSON(c.text, c.options));
  cef_json_parser_error_t code = JSON_NO_ERROR;
  CefString message;
  EXPECT_FALSE(CefParseJSONAndReturnError(c.text, c.options, code, message));
  EXPECT_EQ(code, c.code);
  EXPECT_EQ(message.ToString(), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonRefuses,
    testing::Values(
        ErrorCase{"empty", "", JSON_PARSER_RFC, JSON_UNEXPECTED_TOKEN, "Line: 1, column: 1, Unexpected token."},
        ErrorCase{"blank", "  ", JSON_PARSER_RFC, JSON_UNEXPECTED_TOKEN, "Line: 1, column: 3, Unexpected token."},
        ErrorCase{"trailingCommaInListRfc", "[1,]", JSON_PARSER_RFC, JSON_TRAILING_COMMA,
                  "Line: 1, column: 4, Trailing comma not allowed."},
        ErrorCase{"trailingCommaInObjectRfc", R"({"a":1,})", JSON_PARSER_RFC, JSON_TRAILING_COMMA,
                  "Line: 1, column: 8, Trailing comma not allowed."},
        ErrorCase{"onlyComma", "[,]", kTrailing, JSON_UNEXPECTED_TOKEN, "Line: 1, column: 2, Unexpected token."},
        ErrorCase{"doubleComma", "[1,,]", kTrailing, JSON_UNEXPECTED_TOKEN, "Line: 1, column: 4, Unexpected token."},
        ErrorCase{"commaAtRoot", "1,", kTrailing, JSON_UNEXPECTED_DATA_AFTER_ROOT,
                  "Line: 1, column: 2, Unexpected data after root element."},
        ErrorCase{"unquotedKey", "{a:1}", JSON_PARSER_RFC, JSON_UNQUOTED_DICTIONARY_KEY,
                  "Line: 1, column: 2, Dictionary keys must be quoted."},
        ErrorCase{"missingColon", R"({"a" 1})", kTrailing, JSON_SYNTAX_ERROR, "Line: 1, column: 6, Syntax error."},
        ErrorCase{"missingComma", "[1 2]", JSON_PARSER_RFC, JSON_SYNTAX_ERROR, "Line: 1, column: 4, Syntax error."},
        ErrorCase{"unclosedList", "[1", JSON_PARSER_RFC, JSON_SYNTAX_ERROR, "Line: 1, column: 3, Syntax error."},
        ErrorCase{"unclosedObject", R"({"a":1)", JSON_PARSER_RFC, JSON_SYNTAX_ERROR,
                  "Line: 1, column: 7, Syntax error."},
        ErrorCase{"leadingZero", "01", JSON_PARSER_RFC, JSON_SYNTAX_ERROR, "Line: 1, column: 2, Syntax error."},
        ErrorCase{"bareMinus", "-", JSON_PARSER_RFC, JSON_SYNTAX_ERROR, "Line: 1, column: 2, Syntax error."},
        ErrorCase{"emptyFraction", "1.", JSON_PARSER_RFC, JSON_SYNTAX_ERROR, "Line: 1, column: 3, Syntax error."},
        ErrorCase{"emptyExponent", "1e+", JSON_PARSER_RFC, JSON_SYNTAX_ERROR, "Line: 1, column: 4, Syntax error."},
        ErrorCase{"leadingPoint", ".5", JSON_PARSER_RFC, JSON_UNEXPECTED_TOKEN,
                  "Line: 1, column: 1, Unexpected token."},
        ErrorCase{"numberRunsIntoLetters", "[1x]", JSON_PARSER_RFC, JSON_SYNTAX_ERROR,
                  "Line: 1, column: 3, Syntax error."},
        ErrorCase{"infiniteNumber", "[1e400]", JSON_PARSER_RFC, JSON_SYNTAX_ERROR,
                  "Line: 1, column: 2, Syntax error."},
        ErrorCase{"unknownEscape", R"("\x41")", JSON_PARSER_RFC, JSON_INVALID_ESCAPE,
                  "Line: 1, column: 3, Invalid escape sequence."},
        ErrorCase{"shortUnicodeEscape", R"("\u12")", JSON_PARSER_RFC, JSON_INVALID_ESCAPE,
                  "Line: 1, column: 4, Invalid escape sequence."},
        ErrorCase{"loneHighSurrogate", R"("\ud800x")", JSON_PARSER_RFC, JSON_INVALID_ESCAPE,
                  "Line: 1, column: 8, Invalid escape sequence."},
        ErrorCase{"loneLowSurrogate", R"("\udc00")", JSON_PARSER_RFC, JSON_INVALID_ESCAPE,
                  "Line: 1, column: 8, Invalid escape sequence."},
        ErrorCase{"unterminatedString", R"(["abc)", JSON_PARSER_RFC, JSON_SYNTAX_ERROR,
                  "Line: 1, column: 6, Syntax error."},
        ErrorCase{"shortLiteral", "tru", JSON_PARSER_RFC, JSON_SYNTAX_ERROR, "Line: 1, column: 1, Syntax error."},
        ErrorCase{"capitalLiteral", "True", JSON_PARSER_RFC, JSON_UNEXPECTED_TOKEN,
                  "Line: 1, column: 1, Unexpected token."},
        ErrorCase{"twoRoots", "{} {}", JSON_PARSER_RFC, JSON_UNEXPECTED_DATA_AFTER_ROOT,
                  "Line: 1, column: 4, Unexpected data after root element."},
        ErrorCase{"tooDeep", std::string(101, '[') + std::string(101, ']'), JSON_PARSER_RFC,
                  JSON_TOO_MUCH_NESTING, "Line: 1, column: 101, Too much nesting."},
        ErrorCase{"farTooDeepLists", std::string(100000, '['), JSON_PARSER_RFC, JSON_TOO_MUCH_NESTING,
                  "Line: 1, column: 101, Too much nesting."},
        ErrorCase{"positionOnLaterLine", "{\n  \"a\": x\n}", JSON_PARSER_RFC, JSON_UNEXPECTED_TOKEN,
                  "Line: 2, column: 8, Unexpected token."}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads the same invalid byte two ways. The strict reader refuses the whole text with
// JSON_UNSUPPORTED_ENCODING. The std::string entry point accepts it and writes back a replacement
// character in its place.
TEST(JsonReader, MalformedUtf8IsAnEncodingErrorNotAMend) {
  cefstandin::JsonError error;
  EXPECT_FALSE(cefstandin::parseJsonUtf8("[\"a\xFF\"]", JSON_PARSER_RFC, &error));
  EXPECT_EQ(error.code, JSON_UNSUPPORTED_ENCODING);
  EXPECT_EQ(error.message(), "Unsupported encoding. JSON must be UTF-8.");
  // Through the engine's UTF-16 entry the same bytes arrive mended as U+FFFD.
  CefRefPtr<CefValue> mended = CefParseJSON(std::string("[\"a\xFF\"]"), JSON_PARSER_RFC);
  ASSERT_TRUE(mended);
  EXPECT_EQ(rewrite(mended), "[\"a\xEF\xBF\xBD\"]");
}

// Every input the fuzzer has been seeded with, or has found, keeps passing its checks.
TEST(JsonReader, CorpusReplaysThroughTheFuzzTarget) {
  // A missing variable fails the test, rather than letting it pass after replaying nothing.
  const char* folder = std::getenv("LUM_JSON_CORPUS");
  ASSERT_NE(folder, nullptr);
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    // Reads the whole file in binary, so bytes such as NUL and CR reach the target unchanged.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ++replayed;
  }
  // An empty or unreadable folder also fails, because at least one input must have been replayed.
  EXPECT_GT(replayed, 0);
}

}  // namespace
