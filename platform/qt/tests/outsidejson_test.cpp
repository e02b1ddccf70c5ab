#include "platform/outsidejson.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <string>

namespace {

struct Case {
  const char* what;
  std::string text;
};

QByteArray bytes(const std::string& text) { return QByteArray(text.data(), static_cast<int>(text.size())); }

// Two keys Qt takes for one: an escaped lone surrogate and U+FFFD in UTF-8 (the value replaced is what
// Qt leaks). The fuzz target's seed merged_lone_surrogate.json holds the same 43 bytes.
const std::string kMergedLoneSurrogate = "{\"a\\ud83d\":{\"bc\":[1,2,3,4,5,6,7]},\"a\xEF\xBF\xBD\":1}";

// Text nested `depth` deep in arrays, with `inner` at the bottom.
std::string nested(int depth, const std::string& inner) {
  return std::string(static_cast<size_t>(depth), '[') + inner + std::string(static_cast<size_t>(depth), ']');
}

// Whatever Qt's reader reads, read the same, document and all; what it refuses, refused with its error.
TEST(OutsideJson, ReadsWhatQtReadsAsQtReadsIt) {
  const Case cases[] = {
      {"objects", R"({"a":1,"b":{"c":[1,2]}})"},
      {"the same key in two objects", R"([{"a":1},{"a":2}])"},
      {"the same key at two depths", R"({"a":{"a":1},"b":{"a":{"a":2}}})"},
      {"keys that differ in case or by an escaped quote", R"({"a":1,"A":2,"a\"":3,"a\"b":4})"},
      {"a lone surrogate beside a pair", R"({"\ud83d":1,"\ud83d\ude00":2})"},
      {"a lone surrogate beside other characters", "{\"\\ud83d\":1,\"\xEF\xBF\xBC\":2,\"\\ue000\":3}"},
      {"raw NUL bytes in keys of different lengths", std::string("{\"x\0a\":1,\"x\":2}", 15)},
      {"a raw NUL byte and an escaped one", std::string("{\"x\0a\":1,\"x\\u0000b\":2}", 22)},
      {"keys in strings are no keys", R"({"a":"\"a\":1,","b":["a","a"],"c":"{\"a\":1,\"a\":2}"})"},
      {"a byte-order mark", "\xEF\xBB\xBF{\"question\":{\"id\":3}}"},
      {"a lone surrogate escape", R"({"text":"cut \ud83d"})"},
      {"a raw tab in a string", "{\"text\":\"a\tb\"}"},
      {"a raw 0x01 in a string", "{\"text\":\"a\x01" "b\"}"},
      {"an integer of 21 digits", R"({"n":123456789012345678901})"},
      {"an integer of 40 digits", R"([-1234567890123456789012345678901234567890])"},
      {"Chinese", R"({"n":9007199254740993,"s":"中文"})"},
      {"an array", "[1,2,3]"},
      {"nested as deep as Qt reads", nested(1023, R"({"a":1,"b":2})")},
      {"too deep for Qt", nested(1025, "1")},
      {"far too deep", std::string(200000, '[')},
      {"truncated", R"({"a":1)"},
      {"empty", ""},
      {"not json", "not json"},
      {"a number alone", "1"},
      {"a trailing comma", R"({"a":1,})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QJsonParseError expectedError{};
    const QJsonDocument expected = QJsonDocument::fromJson(bytes(c.text), &expectedError);
    QJsonParseError error{};
    const QJsonDocument document = platform::readOutsideJson(bytes(c.text), &error);
    EXPECT_EQ(document, expected);
    EXPECT_EQ(document.isNull(), expected.isNull());
    EXPECT_EQ(error.error, expectedError.error);
    EXPECT_EQ(error.offset, expectedError.offset);
  }
  const QJsonDocument cut = platform::readOutsideJson(R"({"text":"cut \ud83d"})");
  EXPECT_EQ(cut.object().value("text").toString(), QString("cut ") + QChar(0xD83D));
}

// A key repeated within one object is refused, however it is written, as Qt would take the two for one.
TEST(OutsideJson, RefusesAKeyRepeatedWithinOneObject) {
  const Case cases[] = {
      {"plain", R"({"a":1,"a":2})"},
      {"objects", R"({"a":{"x":1},"a":{"y":2}})"},  // the replaced object is what Qt leaks
      {"inside an array", R"({"list":[{"k":[1],"k":[2]}]})"},
      {"after other members", R"({"a":1,"b":{"c":2},"d":[3],"a":4})"},
      {"an escape", R"({"a":1,"\u0061":2})"},
      {"an escape in upper-case hex", R"({"\u00E9":1,"é":2})"},
      {"an escaped slash", R"({"a/b":1,"a\/b":2})"},
      {"an unknown escape", R"({"q":1,"\q":2})"},
      {"an escaped surrogate pair and UTF-8", "{\"\\ud83d\\ude00\":1,\"\xF0\x9F\x98\x80\":2}"},
      {"a lone surrogate twice", R"({"\ud83d":1,"\uD83D":2})"},
      // Qt compares a key written with escapes against one without through UTF-8, reading an unpaired
      // surrogate as U+FFFD.
      {"a lone surrogate escaped, then U+FFFD written as it is", kMergedLoneSurrogate},
      {"U+FFFD written as it is, then a lone low surrogate escaped", "{\"\xEF\xBF\xBD\":{},\"\\udc00\":{}}"},
      {"a lone surrogate inside a key", "{\"x\\ud83dy\":[1],\"b\":2,\"x\xEF\xBF\xBDy\":[2]}"},
      // Keys Qt keeps apart (it compares two keys with escapes unit by unit), refused all the same: no
      // peer writes two lone surrogates as keys of one object.
      {"two different lone surrogates", R"({"\ud83d":1,"\ud83e":2})"},
      {"a lone surrogate and U+FFFD, both escaped", R"({"\ud83d":1,"\ufffd":2})"},
      {"behind a byte-order mark", "\xEF\xBB\xBF{\"a\":1,\"a\":2}"},
      {"with raw control bytes", "{\"a\tb\":1,\"a\\tb\":2}"},
      // Qt compares keys written without escapes as C strings of one length.
      {"raw keys equal up to a NUL byte", std::string("{\"x\0a\":{},\"x\0b\":{}}", 19)},
      {"as deep as Qt reads", nested(1023, R"({"a":1,"a":2})")},
      {"before a nesting too deep", R"([{"a":{},"a":{}},)" + nested(1100, "1") + "]"},
      {"in a text Qt refuses later", R"({"a":{},"a":{}} garbage)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QJsonParseError error{};
    const QJsonDocument document = platform::readOutsideJson(bytes(c.text), &error);
    EXPECT_TRUE(document.isNull());
    EXPECT_EQ(error.error, QJsonParseError::IllegalValue);
    EXPECT_EQ(error.offset, 0);
  }
}

}  // namespace
