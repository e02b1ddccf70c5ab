// The two roads of reply shaping give the same answer: the common road (plain JSON success replies, read
// without the JSON library's document) must answer exactly as the general road would, and leave every
// other reply to it.
#include "commonreply.h"
#include "replyshaping.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kUrl = "https://api.example.test/room/attend?x=1&y=a/b";
constexpr int64_t kElapsed = 37;

std::string nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "[";
  for (int i = 0; i < depth; ++i) text += "]";
  return R"({"errNo":0,"data":{"deep":)" + text + "}}";
}

TEST(ReplyShapingRoads, TheCommonRoadAnswersAsTheGeneralRoad) {
  struct Case {
    const char* name;
    std::string body;
    bool common;  // taken by the common road
  };
  const Case cases[] = {
      {"the usual reply", R"({"errNo":0,"data":{"seat":3,"name":"bench"}})", true},
      {"blanks everywhere", " \r\n\t{ \"errNo\" : 0 ,\n\"data\"\t:{ \"a\" : [ 1 , true , false , null ] } } \n", true},
      {"empty data", R"({"errNo":0,"data":{}})", true},
      {"empty array and object inside", R"({"errNo":0,"data":{"a":[],"b":{},"c":[[],{}]}})", true},
      {"members in byte order, upper case first", R"({"errNo":0,"data":{"b":1,"B":2,"a":3,"_":4,"é":5}})", true},
      {"the two members replaced", R"({"errNo":0,"data":{"apiUrl":"old","apiTimes":1,"n":-12}})", true},
      {"slash and unicode", R"({"data":{"tips":"a/b 没有权限 😀"},"errNo":0,"other":[1,{"x":"y"}]})", true},
      {"objects in arrays", R"({"errNo":0,"data":{"list":[{"id":1,"name":"甲"},{"id":2,"name":"乙"}]}})", true},
      {"largest integers taken", R"({"errNo":0,"data":{"n":999999999999999999,"m":-999999999999999}})", true},
      // The library reads negative numbers through a double: -9999999999999999 comes out as -1e16.
      {"a negative integer of 16 digits", R"({"errNo":0,"data":{"m":-9999999999999999}})", false},
      {"deep nesting within the limit", nested(62), true},
      {"deeper than the limit", nested(64), false},
      {"an escape", R"({"errNo":0,"data":{"t":"a\"b"}})", false},
      {"a unicode escape", R"({"errNo":0,"data":{"t":"\u6c34"}})", false},
      {"an escaped slash", R"({"errNo":0,"data":{"t":"a\/b"}})", false},
      {"a raw control byte", "{\"errNo\":0,\"data\":{\"t\":\"a\tb\"}}", false},
      {"a fraction", R"({"errNo":0,"data":{"f":1.5}})", false},
      {"an exponent", R"({"errNo":0,"data":{"f":1e3}})", false},
      {"minus zero", R"({"errNo":0,"data":{"z":-0}})", false},
      {"19 digits", R"({"errNo":0,"data":{"n":1234567890123456789}})", false},
      {"a leading zero", R"({"errNo":0,"data":{"n":01}})", false},
      {"a name twice in data", R"({"errNo":0,"data":{"a":1,"a":2}})", false},
      {"errNo twice", R"({"errNo":1,"errNo":0,"data":{}})", false},
      {"errNo as text", R"({"errNo":"0","data":{"a":1}})", false},
      {"errNo not zero", R"({"errNo":5,"errstr":"没有权限","data":{}})", false},
      {"errNo minus zero", R"({"errNo":-0,"data":{}})", false},
      {"data a string", R"({"errNo":0,"data":"plain"})", false},
      {"data an array", R"({"errNo":0,"data":[1]})", false},
      {"data null", R"({"errNo":0,"data":null})", false},
      {"no data", R"({"errNo":0})", false},
      {"an array at the root", R"([{"errNo":0,"data":{}}])", false},
      {"text after the object", R"({"errNo":0,"data":{}} x)", false},
      {"a second object", R"({"errNo":0,"data":{}}{})", false},
      {"cut short", R"({"errNo":0,"data":{"a":1})", false},
      {"a trailing comma", R"({"errNo":0,"data":{"a":1,}})", false},
      {"a byte order mark", "\xEF\xBB\xBF{\"errNo\":0,\"data\":{}}", false},
      {"malformed UTF-8", "{\"errNo\":0,\"data\":{\"t\":\"\xC3\x28\"}}", false},
      {"an encoded surrogate", "{\"errNo\":0,\"data\":{\"t\":\"\xED\xA0\x80\"}}", false},
      {"a bare word", R"({"errNo":0,"data":{"t":True}})", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string data = "untouched";
    EXPECT_EQ(httpagent::shapeCommonReply(kUrl, c.body, kElapsed, data), c.common);
    if (!c.common) {
      EXPECT_EQ(data, "untouched");
    }
    const httpagent::ShapedReply general = httpagent::shapeAnyReply(kUrl, c.body, "application/json", kElapsed);
    const httpagent::ShapedReply shaped = httpagent::shapeReply(kUrl, c.body, "application/json", kElapsed);
    EXPECT_EQ(shaped.errNo, general.errNo);
    EXPECT_EQ(shaped.data, general.data);
    EXPECT_EQ(shaped.note, general.note);
    if (c.common) {
      EXPECT_EQ(general.errNo, 0);
      EXPECT_EQ(data, general.data);
    }
  }
}

// What a JavaScript service writes and POCO's reader alone refuses: a byte-order mark before the reply,
// and a text cut inside an emoji (an unpaired surrogate escape, anywhere in the reply). Such a reply is
// answered as the same reply without the mark, with U+FFFD for each such escape; the whole body, where it
// is the answer, stays as it came. Whatever the reader refuses for another reason stays -2.
TEST(ReplyShapingStrictReader, AMarkAndCutEmojisAreReadAndAllElseStaysRefused) {
  const std::string mark = "\xEF\xBB\xBF";
  struct Case {
    const char* name;
    std::string body;
    std::string readAs;  // the body answered the same; empty: refused (-2)
  };
  const Case cases[] = {
      {"a mark before the usual reply", mark + R"({"errNo":0,"data":{"seat":3}})", R"({"errNo":0,"data":{"seat":3}})"},
      {"a mark before a failure", mark + R"({"errNo":5,"errstr":"no"})", R"({"errNo":5,"errstr":"no"})"},
      {"a cut emoji in a data text", R"({"errNo":0,"data":"cut \ud83d"})", R"({"errNo":0,"data":"cut \ufffd"})"},
      {"cut emojis in a data object", R"({"errNo":0,"data":{"name":"\ude00\ud83d\ude00\ud83d","\uD83D":1}})",
       R"({"errNo":0,"data":{"name":"\ufffd\ud83d\ude00\ufffd","\ufffd":1}})"},
      {"a cut emoji in errstr", R"({"errNo":7,"errstr":"bye \ud83d"})", R"({"errNo":7,"errstr":"bye \ufffd"})"},
      {"a mark and a cut emoji", mark + R"({"errNo":0,"data":["\udfff"]})", R"({"errNo":0,"data":["\ufffd"]})"},
      {"an integer beyond 64 bits", R"({"errNo":0,"data":{"n":123456789012345678901}})", ""},
      {"a mark before an integer beyond 64 bits", mark + R"({"errNo":0,"data":[123456789012345678901]})", ""},
      {"a cut emoji beside a raw control byte", "{\"errNo\":0,\"data\":\"\\ud83d\t\"}", ""},
      {"two marks", mark + mark + R"({"errNo":0,"data":1})", ""},
      {"a mark inside", " " + mark + R"({"errNo":0,"data":1})", ""},
      // Keys that the mending would make one: a member would go without a word.
      {"two lone surrogates as keys", R"({"errNo":0,"data":{"\ud83d":1,"\ud83e":2}})", ""},
      {"such keys in a list's object", R"({"errNo":0,"data":{"list":[{"id":1},{"n\ud83d":1,"n\udc00":2}]}})", ""},
      {"the same lone surrogate twice", R"({"errNo":0,"data":{"\ud83d":1,"\ud83d":2}})", ""},
      {"a lone surrogate and U+FFFD", "{\"errNo\":0,\"data\":{\"\xEF\xBF\xBD\":1,\"\\ud83d\":2}}", ""},
      {"such keys beside errNo", R"({"errNo":5,"errstr":"no","\ud83d":1,"\ude00":2})", ""},
      {"such keys after a mark", mark + R"({"errNo":0,"data":{"\ud83d":1,"\ud83e":2}})", ""},
      {"lone surrogates as keys of different objects", R"({"errNo":0,"data":{"a":{"\ud83d":1},"b":{"\ud83e":2}}})",
       R"({"errNo":0,"data":{"a":{"\ufffd":1},"b":{"\ufffd":2}}})"},
      // A key the reply repeats as it stands is merged as it always was.
      {"a repeated key beside a cut emoji", R"({"errNo":0,"data":{"a":"\ud83d","a":2}})", R"({"errNo":0,"data":{"a":2}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const httpagent::ShapedReply shaped = httpagent::shapeReply(kUrl, c.body, "application/json", kElapsed);
    if (c.readAs.empty()) {
      EXPECT_EQ(shaped.errNo, -2);
      EXPECT_EQ(shaped.note, httpagent::ShapedReply::Note::SyntaxError);
      continue;
    }
    const httpagent::ShapedReply expected = httpagent::shapeReply(kUrl, c.readAs, "application/json", kElapsed);
    EXPECT_NE(expected.errNo, -2);
    EXPECT_EQ(shaped.errNo, expected.errNo);
    EXPECT_EQ(shaped.data, expected.data);
    EXPECT_EQ(shaped.note, expected.note);
  }
  // The texts as they reach the caller, and a failure without "errstr" answered with the body as it came.
  EXPECT_EQ(httpagent::shapeReply(kUrl, R"({"errNo":0,"data":"cut \ud83d"})", "application/json", kElapsed).data,
            "cut \xEF\xBF\xBD");
  const std::string failure = R"({"errNo":9,"name":"\ud83d"})";
  const httpagent::ShapedReply answered = httpagent::shapeReply(kUrl, failure, "application/json", kElapsed);
  EXPECT_EQ(answered.errNo, 9);
  EXPECT_EQ(answered.data, failure);
}

TEST(ReplyShapingRoads, NotJsonContentNeverTakesTheCommonRoad) {
  const httpagent::ShapedReply reply =
      httpagent::shapeReply(kUrl, R"({"errNo":0,"data":{"a":1}})", "text/html", kElapsed);
  EXPECT_EQ(reply.errNo, -4);
  EXPECT_EQ(reply.note, httpagent::ShapedReply::Note::NotJson);
}

}  // namespace
