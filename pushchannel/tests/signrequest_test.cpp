// The sign request's body and the reading of sign replies, every unusable reply included.
#include "signrequest.h"

#include <gtest/gtest.h>

namespace {

// The expected bodies have their members sorted by name (extra, lcsversion, product, protoVersion)
// with no spaces, and lcsversion is always 5 whatever the arguments. The extra text is embedded as
// a JSON string, not parsed into an object.
TEST(SignRequestBody, IsCompactWithMembersInNameOrder) {
  EXPECT_EQ(SignRequestBody("tidal", R"({"liveId":7,"role":0,"vc":"27_2.0.6_34","versionNum":34})", 2),
            R"({"extra":"{\"liveId\":7,\"role\":0,\"vc\":\"27_2.0.6_34\",\"versionNum\":34}","lcsversion":5,)"
            R"("product":"tidal","protoVersion":2})");
  // This checks escaping: a quote becomes \", a backslash \\, a newline \n, a tab \t and a slash
  // \/. A negative protocol version is written unchanged.
  EXPECT_EQ(SignRequestBody("p/1", "a\"b\\c\n\t/", -1),
            R"({"extra":"a\"b\\c\n\t\/","lcsversion":5,"product":"p\/1","protoVersion":-1})");
  // Empty product and extra still yield all four members, with both strings empty.
  EXPECT_EQ(SignRequestBody("", "", 0), R"({"extra":"","lcsversion":5,"product":"","protoVersion":0})");
}

// An object in data comes back re-serialised with two-space indentation, sorted keys and an
// escaped slash. A text holding an object comes back as that text unchanged. A string errNo "0", a
// string port and a numeric ssl are accepted too.
TEST(SignReply, AnObjectOrATextHoldingOneIsTheConfiguration) {
  struct Case {
    const char* body;
    const char* data;
  };
  const Case cases[] = {
      {R"({"errNo":0,"data":{"token":"t","host":"h","port":1,"path":"/ws","ssl":false}})",
       "{\n  \"host\" : \"h\",\n  \"path\" : \"\\/ws\",\n  \"port\" : 1,\n  \"ssl\" : false,\n  \"token\" : \"t\"\n}"},
      {R"({"errNo":0,"data":"{\"host\":\"h\",\"port\":1,\"token\":\"\"}"})", R"({"host":"h","port":1,"token":""})"},
      {R"({"errNo":"0","errstr":"","data":{"host":"h","port":"443","ssl":1,"token":"t"}})",
       "{\n  \"host\" : \"h\",\n  \"port\" : \"443\",\n  \"ssl\" : 1,\n  \"token\" : \"t\"\n}"},
  };
  for (const Case& c : cases) {
    const SignReply reply = readSignReply(c.body);
    EXPECT_TRUE(reply.success) << c.body << ": " << reply.error;
    EXPECT_EQ(reply.data, c.data) << c.body;
  }
}

TEST(SignReply, EveryUnusableReplyIsAFailureWithItsReason) {
  struct Case {
    const char* body;
    int errNo;
    const char* error;  // a part of the reason
  };
  // Each row pairs a body with the errNo expected and a fragment of the reason. The errNo is 1
  // whenever the reply gives no usable code of its own, and an empty fragment matches any reason.
  const Case cases[] = {
      {"", 1, "not a JSON object"},
      {"<html>busy</html>", 1, "not a JSON object"},
      {"[]", 1, "not a JSON object"},
      {R"({"data":{"host":"h"}})", 1, "errNo"},
      {R"({"errNo":"zero","data":{}})", 1, "errNo"},
      {R"({"errNo":0.5,"data":{}})", 1, "errNo"},
      {R"({"errNo":7,"errstr":"denied"})", 7, "denied"},
      {R"({"errNo":7})", 7, ""},
      {R"({"errNo":0})", 1, "config is null"},
      {R"({"errNo":0,"data":null})", 1, "config is null"},
      {R"({"errNo":0,"data":"not an object"})", 1, "config is null"},
      {R"({"errNo":0,"data":"[1]"})", 1, "config is null"},
      {R"({"errNo":0,"data":[1]})", 1, "config is null"},
      {R"({"errNo":0,"data":42})", 1, "config is null"},
      {R"({"errNo":99999999999,"data":{}})", 1, ""},
      // Configurations that name no endpoint a connection could use.
      {R"({"errNo":0,"data":{}})", 1, "names no host"},
      {R"({"errNo":0,"data":"{}"})", 1, "names no host"},
      {R"({"errNo":0,"data":{"host":"h","token":"t"}})", 1, "names no port"},
      {R"({"errNo":0,"data":{"host":"h","port":0,"token":"t"}})", 1, "names no port"},
      {R"({"errNo":0,"data":{"host":"h","port":65536,"token":"t"}})", 1, "names no port"},
      {R"({"errNo":0,"data":{"host":"","port":1,"token":"t"}})", 1, "names no host"},
      {R"({"errNo":0,"data":{"host":"h","port":1}})", 1, "no token"},
      {R"({"errNo":0,"data":{"host":"h","port":1,"token":"t","path":"/a b"}})", 1, "path"},
  };
  for (const Case& c : cases) {
    const SignReply reply = readSignReply(c.body);
    EXPECT_FALSE(reply.success) << c.body;
    // A service code such as 7 is kept. An errNo that does not fit an int, such as 99999999999,
    // becomes 1.
    EXPECT_EQ(reply.errNo, c.errNo) << c.body;
    EXPECT_NE(reply.error.find(c.error), std::string::npos) << c.body << ": " << reply.error;
    // A failure never carries configuration text, even when part of the reply was readable.
    EXPECT_TRUE(reply.data.empty()) << c.body;
  }
}

}  // namespace
