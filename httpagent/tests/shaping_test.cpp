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

TEST(ReplyShapingRoads, NotJsonContentNeverTakesTheCommonRoad) {
  const httpagent::ShapedReply reply =
      httpagent::shapeReply(kUrl, R"({"errNo":0,"data":{"a":1}})", "text/html", kElapsed);
  EXPECT_EQ(reply.errNo, -4);
  EXPECT_EQ(reply.note, httpagent::ShapedReply::Note::NotJson);
}

}  // namespace
