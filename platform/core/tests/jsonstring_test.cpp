#include "platform/jsonstring.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

struct JsonStringCase {
  const char* name;
  std::string text;
  std::string content;  // what jsonStringContent writes; jsonString adds the quotes
};

void PrintTo(const JsonStringCase& c, std::ostream* out) { *out << c.name; }

class JsonStringForm : public testing::TestWithParam<JsonStringCase> {};

TEST_P(JsonStringForm, WritesQtsForm) {
  const JsonStringCase& c = GetParam();
  EXPECT_EQ(jsonStringContent(c.text), c.content);
  EXPECT_EQ(jsonString(c.text), "\"" + c.content + "\"");
}

TEST_P(JsonStringForm, AppendsBehindWhatIsThere) {
  const JsonStringCase& c = GetParam();
  std::string out = "{\"a\":";
  appendJsonString(out, c.text);
  EXPECT_EQ(out, "{\"a\":\"" + c.content + "\"");
  std::string content = "x";
  appendJsonStringContent(content, c.text);
  EXPECT_EQ(content, "x" + c.content);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonStringForm,
    testing::Values(
        JsonStringCase{"empty", "", ""}, JsonStringCase{"plain", "abc 123", "abc 123"},
        JsonStringCase{"quoteAndBackslash", R"(say "a\b")", R"(say \"a\\b\")"},
        // '/' stays as it is (the indented file form of platform/pocojson.h escapes it; this form does not).
        JsonStringCase{"slash", "a/b</c>", "a/b</c>"},
        JsonStringCase{"shortEscapes", "\b\f\n\r\t", R"(\b\f\n\r\t)"},
        JsonStringCase{"otherControlBytes", std::string("\x00\x01\x1b\x1f", 4), R"(\u0000\u0001\u001b\u001f)"},
        // DEL and everything above is no control byte to JSON.
        JsonStringCase{"delete", "\x7f", "\x7f"},
        JsonStringCase{"utf8", "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80",
                       "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80"},
        // Bytes that are no UTF-8 pass unchanged: a caller that holds text from outside mends it first.
        JsonStringCase{"invalidUtf8", "a\xFF\xC3(\xE4\xB8", "a\xFF\xC3(\xE4\xB8"},
        JsonStringCase{"lineSeparator", "\xE2\x80\xA8", "\xE2\x80\xA8"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ScriptStringCase {
  const char* name;
  std::string text;
  std::string written;  // quotes included
};

void PrintTo(const ScriptStringCase& c, std::ostream* out) { *out << c.name; }

class ScriptJsonStringForm : public testing::TestWithParam<ScriptStringCase> {};

TEST_P(ScriptJsonStringForm, WritesTheEnginesForm) {
  const ScriptStringCase& c = GetParam();
  EXPECT_EQ(scriptJsonString(c.text), c.written);
  std::string out = "[";
  appendScriptJsonString(out, c.text);
  EXPECT_EQ(out, "[" + c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ScriptJsonStringForm,
    testing::Values(
        ScriptStringCase{"plain", "abc", R"("abc")"},
        ScriptStringCase{"quoteAndBackslash", R"("\)", R"("\"\\")"},
        ScriptStringCase{"shortEscapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
        // Upper-case hex, unlike jsonString.
        ScriptStringCase{"otherControlBytes", std::string("\x00\x01\x1F\x0B", 4), R"("\u0000\u0001\u001F\u000B")"},
        ScriptStringCase{"lessThan", "</script>", R"("\u003C/script>")"},
        ScriptStringCase{"lineSeparators", "a\xE2\x80\xA8" "b\xE2\x80\xA9", R"("a\u2028b\u2029")"},
        // Only the whole three bytes are the separators; a cut one and its neighbours pass as they are.
        ScriptStringCase{"cutSeparator", "a\xE2\x80", "\"a\xE2\x80\""},
        ScriptStringCase{"otherE280", "\xE2\x80\x94", "\"\xE2\x80\x94\""},
        ScriptStringCase{"slashAndInvalidUtf8", "a/\xFF", "\"a/\xFF\""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
