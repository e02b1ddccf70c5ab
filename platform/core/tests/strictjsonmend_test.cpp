// Texts mended for POCO's strict reader: a leading byte-order mark goes and unpaired surrogate escapes
// become \ufffd; every other text is left alone, and what the reader refused for another reason it
// still refuses.
#include "mendedkeyscheck.h"
#include "platform/strictjsonmend.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

namespace {

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
const std::string kMark = "\xEF\xBB\xBF";

// What POCO's reader makes of a text, written compactly, or "refused".
std::string readByPoco(const std::string& text) {
  try {
    std::ostringstream out;
    Poco::JSON::Stringifier::stringify(Poco::JSON::Parser().parse(text), out);
    return out.str();
  } catch (const Poco::Exception&) {
    return "refused";
  }
}

TEST(StrictJsonMend, DropsALeadingMarkAndRewritesUnpairedSurrogateEscapes) {
  struct Case {
    const char* what;
    std::string text;
    std::string mended;  // "" when the text stands as it is
    std::string read;    // what POCO's reader then reads, compactly written
  };
  const Case cases[] = {
      {"a byte-order mark", kMark + R"({"a":1})", R"({"a":1})", R"({"a":1})"},
      {"a mark before an array", kMark + "[1]", "[1]", "[1]"},
      {"a high surrogate alone", R"({"t":"cut \ud83d"})", R"({"t":"cut \ufffd"})", R"({"t":"cut )" + kReplacement + "\"}"},
      {"in upper-case hex", R"({"t":"\uD83D!"})", R"({"t":"\ufffd!"})", R"({"t":")" + kReplacement + "!\"}"},
      {"a low surrogate alone", R"(["\ude00x"])", R"(["\ufffdx"])", "[\"" + kReplacement + "x\"]"},
      {"low before high", R"(["\ude00\ud83d"])", R"(["\ufffd\ufffd"])", "[\"" + kReplacement + kReplacement + "\"]"},
      {"a high surrogate before a pair", R"(["\ud83d\ud83d\ude00"])", R"(["\ufffd\ud83d\ude00"])",
       "[\"" + kReplacement + "\xF0\x9F\x98\x80\"]"},
      {"a high surrogate before another escape", R"(["\ud83d\u0041"])", R"(["\ufffd\u0041"])",
       "[\"" + kReplacement + "A\"]"},
      {"a high surrogate before a cut escape", R"(["\ud83d\ude0"])", R"(["\ufffd\ude0"])", "refused"},
      {"in a key", R"({"\ud83d":1})", R"({"\ufffd":1})", "{\"" + kReplacement + "\":1}"},
      {"after an escaped quote", R"(["\"\ud83d"])", R"(["\"\ufffd"])", "[\"\\\"" + kReplacement + "\"]"},
      {"a mark and a surrogate", kMark + R"({"t":"\udfff"})", R"({"t":"\ufffd"})", "{\"t\":\"" + kReplacement + "\"}"},
      // Refused for something else as well: refused still.
      {"a surrogate beside a raw tab", "[\"\\ud83d\t\"]", "[\"\\ufffd\t\"]", "refused"},
      {"a mark before a long integer", kMark + "[123456789012345678901]", "[123456789012345678901]", "refused"},
      // Left as they are.
      {"plain", R"({"a":"b","c":[1,2.5,true,null]})", "", R"({"a":"b","c":[1,2.5,true,null]})"},
      {"an escaped pair", R"(["\ud83d\ude00"])", "", "[\"\xF0\x9F\x98\x80\"]"},
      {"U+FFFD escaped", R"(["\ufffd"])", "", "[\"" + kReplacement + "\"]"},
      {"an escaped backslash before u", R"(["\\ud83d"])", "", R"(["\\ud83d"])"},
      {"an item text inside a text", R"(["{\"t\":\"\\ud83d\"}"])", "", R"(["{\"t\":\"\\ud83d\"}"])"},
      {"outside any string", R"([1,\ud83d])", "", "refused"},
      {"a cut escape", R"(["\ud83"])", "", "refused"},
      {"an escape cut by the text's end", R"(["\ud8)", "", "refused"},
      {"a backslash at the text's end", R"(["\)", "", "refused"},
      {"a mark further on", " " + kMark + "[1]", "", "refused"},
      {"a second mark", kMark + kMark + "[1]", kMark + "[1]", "refused"},
      {"an integer beyond 64 bits", "[123456789012345678901]", "", "refused"},
      {"empty", "", "", "refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<std::string> mended = platform::mendedForStrictJson(c.text);
    EXPECT_EQ(mended.has_value(), !c.mended.empty());
    EXPECT_EQ(mended.value_or(""), c.mended);
    EXPECT_EQ(readByPoco(mended.value_or(c.text)), c.read);
  }
}

// Unpaired surrogates read as U+FFFD can make two keys of one object one key, of which POCO's reader keeps
// the last member. Such a text was refused before it was mended and is told apart; a key a text repeats
// as it stands is not the mending's doing. Each text is mended and read by POCO, keeping `kept` members;
// the fuzz targets' check, which reads the text with each mended escape made a text of its own, agrees.
TEST(StrictJsonMend, TellsKeysItMakesOneApart) {
  struct Case {
    const char* what;
    std::string text;
    bool joins;
    size_t kept;  // the members POCO's reader keeps of the mended text
  };
  const Case cases[] = {
      {"two different lone surrogates", R"({"\ud83d":1,"\ud83e":2})", true, 1},
      {"lone surrogates of either half", R"({"a":0,"x\ude00":1,"x\uDBFF":2})", true, 2},
      {"in an object inside an object", R"({"a":{"b":{"k\ud83d":1,"k\ud83e":2}}})", true, 3},
      {"in an object inside arrays", R"([1,[{"\ud83d":1}],{"l":[{"\udc00":1,"\ud800":2}]}])", true, 3},
      {"the same lone surrogate twice", R"({"\ud83d":1,"\ud83d":2})", true, 1},
      {"a lone surrogate, then U+FFFD as it is", "{\"\\ud83d\":1,\"" + kReplacement + "\":2}", true, 1},
      {"U+FFFD escaped, then a lone surrogate", R"({"\ufffd":1,"\uD83D":2})", true, 1},
      {"written without escapes but for the surrogate", "{\"a" + kReplacement + "\":1,\"\\u0061\\ud83d\":2}", true,
       1},
      {"a plain repeat, then the surrogate", R"({"\ufffd":1,"\ufffd":2,"\ud83d":3})", true, 1},
      {"after a byte-order mark", kMark + R"({"\ud83d":1,"\ud83e":2})", true, 1},
      // POCO's reader keeps a key up to its first NUL: what follows it is no part of the key.
      {"the surrogates before a NUL", R"({"\ud83d\u0000a":1,"\ud83e\u0000b":2})", true, 1},
      {"the surrogates after a NUL", R"({"\u0000\ud83d":1,"\u0000\ud83e":2})", false, 1},
      // Not the mending's doing.
      {"in different objects", R"({"a":{"\ud83d":1},"b":{"\ud83e":2},"c":[{"\ud83d":3}]})", false, 6},
      {"a lone surrogate and a pair", R"({"\ud83d":1,"\ud83d\ude00":2})", false, 2},
      {"in values only", R"({"a":"\ud83d","b":"\ud83e","c":{"\ud83d":"\ud83e"}})", false, 4},
      {"a key the text repeats, beside a lone surrogate", R"({"a":"\ud83d","a":2})", false, 1},
      {"U+FFFD the text repeats, beside a lone surrogate", R"({"\ufffd":"\ud83d","\ufffd":2})", false, 1},
      {"after the first value, which is all POCO's reader reads", "{\"a\":1}\xFF{\"\\ud83d\":1,\"\\ud83e\":2}",
       false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<std::string> mended = platform::mendedForStrictJson(c.text);
    ASSERT_TRUE(mended.has_value());
    EXPECT_EQ(platform::mendingJoinsKeys(c.text), c.joins);
    EXPECT_EQ(lumtest::membersKeptByPoco(*mended), c.kept);
    EXPECT_EQ(lumtest::mendingJoinedKeys(c.text, *mended), c.joins);
  }
  EXPECT_FALSE(platform::mendingJoinsKeys(R"({"a":1,"a":2})"));  // nothing to mend
}

}  // namespace
