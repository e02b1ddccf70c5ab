/*
 * Checks the JSON writer's exact output under JSON_WRITER_DEFAULT. It covers whole notification
 * objects, string escaping in values and in keys, the shortest form for doubles, and scalars and
 * empty containers. Dictionaries are wrapped in a `CefValue` by one helper before writing, and
 * doubles are also checked through `cefstandin::formatJsonDouble` directly.
 */
#include "cef/json.h"
#include "jsontext.h"

#include <gtest/gtest.h>

namespace {

// `CefWriteJSON` takes a `CefValue`, so the dictionary is set into a fresh one first.
std::string write(CefRefPtr<CefDictionaryValue> dict) {
  CefRefPtr<CefValue> value = CefValue::Create();
  value->SetDictionary(dict);
  return CefWriteJSON(value, JSON_WRITER_DEFAULT).ToString();
}

// Texts of the kind the browser library hands its host, filled key by key as the senders fill them.
TEST(JsonWriter, WritesNotificationTextsCompactWithSortedKeys) {
  CefRefPtr<CefDictionaryValue> loadError = CefDictionaryValue::Create();
  loadError->SetString("method", "LoadError");
  loadError->SetInt("errorCode", -105);
  loadError->SetString("errorText", "net::ERR_NAME_NOT_RESOLVED");
  loadError->SetString("failedUrl", "http://a.example/page?x=1&y=<2>");
  EXPECT_EQ(write(loadError),
            R"({"errorCode":-105,"errorText":"net::ERR_NAME_NOT_RESOLVED",)"
            R"("failedUrl":"http://a.example/page?x=1&y=\u003C2>","method":"LoadError"})");

  CefRefPtr<CefDictionaryValue> progress = CefDictionaryValue::Create();
  progress->SetString("method", "DownloadProgress");
  progress->SetString("strUrl", "https://a.example/f.zip");
  // A double holding a whole number is still written with ".0" ("1024.0"), so the reader would
  // bring it back as a double, not an int.
  progress->SetDouble("iReceiveBytes", 1024);
  progress->SetDouble("iAllBytes", 4096.5);
  EXPECT_EQ(write(progress),
            R"({"iAllBytes":4096.5,"iReceiveBytes":1024.0,"method":"DownloadProgress",)"
            R"("strUrl":"https://a.example/f.zip"})");

  CefRefPtr<CefDictionaryValue> invoke = CefDictionaryValue::Create();
  invoke->SetString("method", "onPageReady");
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetInt(0, 5);
  args->SetBool(1, true);
  invoke->SetList("arguments", args);
  EXPECT_EQ(write(invoke), R"({"arguments":[5,true],"method":"onPageReady"})");

  CefRefPtr<CefDictionaryValue> call = CefDictionaryValue::Create();
  call->SetString("method", "getInfo");
  // An empty nested dictionary is written as "{}" and sorts by its key like any other member.
  call->SetDictionary("arguments", CefDictionaryValue::Create());
  call->SetString("callback", "cb_1");
  EXPECT_EQ(write(call), R"({"arguments":{},"callback":"cb_1","method":"getInfo"})");

  CefRefPtr<CefDictionaryValue> files = CefDictionaryValue::Create();
  files->SetString("mode", "open");
  CefRefPtr<CefListValue> paths = CefListValue::Create();
  paths->SetString(0, "/home/u/a b.txt");
  paths->SetString(1, "/home/u/\xE4\xB8\xAD.png");
  files->SetList("file_paths", paths);
  EXPECT_EQ(write(files), "{\"file_paths\":[\"/home/u/a b.txt\",\"/home/u/\xE4\xB8\xAD.png\"],\"mode\":\"open\"}");
}

struct EscapeCase {
  const char* name;
  std::string text;
  std::string written;
};

class JsonEscapes : public testing::TestWithParam<EscapeCase> {};

// Each string is checked twice: as a whole value, and as the only key of a dictionary holding 1.
// Both forms must use the same escaped text.
TEST_P(JsonEscapes, AsTheEngineEscapes) {
  const auto& c = GetParam();
  CefRefPtr<CefValue> value = CefValue::Create();
  value->SetString(c.text);
  EXPECT_EQ(CefWriteJSON(value, JSON_WRITER_DEFAULT).ToString(), c.written);
  // Keys are escaped the same way.
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetInt(c.text, 1);
  EXPECT_EQ(write(dict), "{" + c.written + ":1}");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonEscapes,
    testing::Values(EscapeCase{"plain", "abc", R"("abc")"},
                    EscapeCase{"quoteAndBackslash", "a\"b\\c", R"("a\"b\\c")"},
                    EscapeCase{"slashKept", "a/b", R"("a/b")"},
                    EscapeCase{"shortEscapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
                    EscapeCase{"otherControls", std::string("\x00\x01\x1F\x0B", 4), R"("\u0000\u0001\u001F\u000B")"},
                    EscapeCase{"lessThan", "</script>", R"("\u003C/script>")"},
                    EscapeCase{"lineSeparators", "a\xE2\x80\xA8" "b\xE2\x80\xA9", R"("a\u2028b\u2029")"},
                    EscapeCase{"deleteKept", "\x7F", "\"\x7F\""},
                    EscapeCase{"nearbyCharacterKept", "\xE2\x80\xA7", "\"\xE2\x80\xA7\""},
                    EscapeCase{"utf8Kept", "\xE4\xB8\xAD\xF0\x9F\x98\x80", "\"\xE4\xB8\xAD\xF0\x9F\x98\x80\""}),
    [](const auto& info) { return std::string(info.param.name); });

struct DoubleCase {
  const char* name;
  double value;
  std::string written;
};

class JsonDoubles : public testing::TestWithParam<DoubleCase> {};

TEST_P(JsonDoubles, InShortestFormWithTheDoubleMarked) {
  // Formats directly, without a `CefValue`, so only the number rules are tested.
  EXPECT_EQ(cefstandin::formatJsonDouble(GetParam().value), GetParam().written);
}

// Plain decimal is used from 0.000001 up to 1e20, with ".0" added to whole numbers. 1.5e-7 and
// 1e21 switch to exponent form, with "+" on positive exponents. Negative zero loses its sign
// ("0.0"). 0.1 + 0.2 prints the shortest digits that read back to the same double.
INSTANTIATE_TEST_SUITE_P(
    Numbers, JsonDoubles,
    testing::Values(DoubleCase{"zero", 0.0, "0.0"}, DoubleCase{"negativeZero", -0.0, "0.0"},
                    DoubleCase{"whole", 3.0, "3.0"}, DoubleCase{"negativeWhole", -42.0, "-42.0"},
                    DoubleCase{"half", 0.5, "0.5"}, DoubleCase{"tenth", 0.1, "0.1"},
                    DoubleCase{"shortestRoundTrip", 0.1 + 0.2, "0.30000000000000004"},
                    DoubleCase{"millionth", 0.000001, "0.000001"}, DoubleCase{"belowMillionth", 1.5e-7, "1.5e-7"},
                    DoubleCase{"belowOneE21", 1e20, "100000000000000000000.0"},
                    DoubleCase{"oneE21", 1e21, "1e+21"}, DoubleCase{"large", 1.2345e25, "1.2345e+25"},
                    DoubleCase{"mixed", 1234.5678, "1234.5678"}, DoubleCase{"tiny", 5e-324, "5e-324"},
                    DoubleCase{"max", 1.7976931348623157e308, "1.7976931348623157e+308"}),
    [](const auto& info) { return std::string(info.param.name); });

// A null value writes an empty string, not "null".
TEST(JsonWriter, NoValueWritesNothing) { EXPECT_TRUE(CefWriteJSON(nullptr, JSON_WRITER_DEFAULT).empty()); }

TEST(JsonWriter, ScalarsAndEmptyContainers) {
  // A freshly created value has no type set and writes "null".
  CefRefPtr<CefValue> value = CefValue::Create();
  EXPECT_EQ(CefWriteJSON(value, JSON_WRITER_DEFAULT).ToString(), "null");
  value->SetBool(false);
  EXPECT_EQ(CefWriteJSON(value, JSON_WRITER_DEFAULT).ToString(), "false");
  // Written as -2147483647 - 1 because the literal 2147483648 does not fit in an int before
  // negation.
  value->SetInt(-2147483647 - 1);
  EXPECT_EQ(CefWriteJSON(value, JSON_WRITER_DEFAULT).ToString(), "-2147483648");
  value->SetList(CefListValue::Create());
  EXPECT_EQ(CefWriteJSON(value, JSON_WRITER_DEFAULT).ToString(), "[]");
  CefRefPtr<CefListValue> withNull = CefListValue::Create();
  // Growing a list leaves null entries in the new slots.
  withNull->SetSize(2);
  value->SetList(withNull);
  EXPECT_EQ(CefWriteJSON(value, JSON_WRITER_DEFAULT).ToString(), "[null,null]");
}

}  // namespace
