// The long connection's texts: the configuration a sign service hands out, the client's frames, the
// server's frames (garbage included) and the quality levels.
#include "scsprotocol.h"
#include "netkernel/scsconnection.h"

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include <gtest/gtest.h>

namespace {

using netkernel::ScsEndpoint;
using netkernel::ScsServerFrame;

Poco::JSON::Object::Ptr parsed(const std::string& text) {
  return Poco::JSON::Parser().parse(text).extract<Poco::JSON::Object::Ptr>();
}

// Each case is a sign service's configuration and the endpoint it must yield. The cases show what
// is accepted: a port given as a digit string ("8080" becomes 8080), a path without a leading
// slash ("ws" becomes "/ws"), a missing or empty path read as "/", ssl given as 0 or 1, a missing
// ssl read as false, an empty token, and JSON-escaped slashes in the path.
TEST(ScsEndpointReading, TakesWhatASignServiceHandsOut) {
  struct Case {
    const char* config;
    std::string host;
    int port;
    std::string path;
    bool ssl;
    std::string token;
  };
  const Case cases[] = {
      {R"({"host":"lcs.example","port":443,"path":"/ws","ssl":true,"token":"t1"})", "lcs.example", 443, "/ws", true,
       "t1"},
      {R"({"host":"127.0.0.1","port":"8080","path":"ws","ssl":0,"token":""})", "127.0.0.1", 8080, "/ws", false, ""},
      {R"({"host":"h","port":1,"ssl":1,"token":"t"})", "h", 1, "/", true, "t"},
      {R"({"host":"h","port":65535,"path":"","token":"t"})", "h", 65535, "/", false, "t"},
      {"{\n  \"host\" : \"h\",\n  \"path\" : \"\\/a\\/b?x=1\",\n  \"port\" : 9,\n  \"ssl\" : false,\n  \"token\" : "
       "\"t\"\n}",
       "h", 9, "/a/b?x=1", false, "t"},
  };
  for (const Case& c : cases) {
    ScsEndpoint endpoint;
    std::string why;
    // ASSERT stops the whole test at the first refused case, because the later field checks would
    // only read an endpoint that was never filled in.
    ASSERT_TRUE(netkernel::readScsEndpoint(c.config, endpoint, why)) << c.config << ": " << why;
    EXPECT_EQ(endpoint.host, c.host) << c.config;
    EXPECT_EQ(endpoint.port, c.port) << c.config;
    EXPECT_EQ(endpoint.path, c.path) << c.config;
    EXPECT_EQ(endpoint.ssl, c.ssl) << c.config;
    EXPECT_EQ(endpoint.token, c.token) << c.config;
  }
}

// Each case holds a configuration and part of the reason it must give. The port must be an integer
// from 1 to 65535, whether it is a number or a string of digits: 0, 70000, "eighty" and 80.5 are
// all refused. A path with a space or a CR/LF is refused, as is an ssl value other than a boolean,
// 0 or 1. A token that is absent or not a string is refused, but an empty string token is accepted
// in the test above.
TEST(ScsEndpointReading, RefusesAConfigurationThatNamesNoEndpoint) {
  struct Case {
    const char* config;
    const char* why;  // a part of the reason
  };
  const Case cases[] = {
      {"", "not JSON"},
      {"not json", "not JSON"},
      {"[1,2]", "not a JSON object"},
      {R"({"port":1,"token":"t"})", "no host"},
      {R"({"host":"","port":1,"token":"t"})", "no host"},
      {R"({"host":5,"port":1,"token":"t"})", "no host"},
      {R"({"host":"h","token":"t"})", "no port"},
      {R"({"host":"h","port":0,"token":"t"})", "no port"},
      {R"({"host":"h","port":70000,"token":"t"})", "no port"},
      {R"({"host":"h","port":"eighty","token":"t"})", "no port"},
      {R"({"host":"h","port":80.5,"token":"t"})", "no port"},
      {R"({"host":"h","port":80,"path":"/a b","token":"t"})", "path"},
      {R"({"host":"h","port":80,"path":"/a\r\nX: 1","token":"t"})", "path"},
      {R"({"host":"h","port":80,"path":7,"token":"t"})", "path"},
      {R"({"host":"h","port":80,"ssl":"yes","token":"t"})", "ssl"},
      {R"({"host":"h","port":80,"ssl":2,"token":"t"})", "ssl"},
      {R"({"host":"h","port":80})", "no token"},
      {R"({"host":"h","port":80,"token":12})", "no token"},
  };
  for (const Case& c : cases) {
    ScsEndpoint endpoint;
    std::string why;
    EXPECT_FALSE(netkernel::readScsEndpoint(c.config, endpoint, why)) << c.config;
    // Only a substring of the reason is checked, so its wording around these key phrases may
    // change without breaking the test.
    EXPECT_NE(why.find(c.why), std::string::npos) << c.config << ": " << why;
  }
}

// Each client frame is parsed back as JSON rather than compared as text, so member order and
// whitespace are free.
TEST(ScsClientFrames, CarryTheProtocolsMembers) {
  // The token holds a quote and a slash, so it round-trips only if the frame escapes it. The frame
  // also always carries lcsversion 5.
  const auto hello = parsed(netkernel::scsHelloFrame("tidal", "to\"ken/1"));
  EXPECT_EQ(hello->getValue<std::string>("type"), "hello");
  EXPECT_EQ(hello->getValue<std::string>("product"), "tidal");
  EXPECT_EQ(hello->getValue<std::string>("token"), "to\"ken/1");
  EXPECT_EQ(hello->getValue<int>("lcsversion"), 5);

  const auto ping = parsed(netkernel::scsPingFrame(42));
  EXPECT_EQ(ping->getValue<std::string>("type"), "ping");
  EXPECT_EQ(ping->getValue<uint64_t>("seq"), 42u);

  // The message payload is itself JSON text, but it must travel as one string member, not as a
  // nested object. It must come back byte for byte, including its escaped newline.
  const auto message = parsed(netkernel::scsMessageFrame(3, R"({"a":[1,"\n"]})"));
  EXPECT_EQ(message->getValue<std::string>("type"), "msg");
  EXPECT_EQ(message->getValue<uint64_t>("seq"), 3u);
  EXPECT_EQ(message->getValue<std::string>("data"), R"({"a":[1,"\n"]})");
}

// The reader picks a type from the "type" member. A push's data must be an array and comes back
// re-serialized as text. A pong's seq may be a number or a digit string, and is 0 when absent. A
// kick's code and msg default to 0 and empty. Any unknown type string becomes Other. A frame that
// is not a JSON object, lacks a string type, or has a push without an array is Malformed, with its
// other fields left empty.
TEST(ScsServerFrames, AreReadByTypeAndGarbageIsToldApart) {
  using Type = ScsServerFrame::Type;
  struct Case {
    const char* text;
    Type type;
    std::string data;
    uint64_t seq;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {R"({"type":"welcome"})", Type::Welcome, "", 0, 0, ""},
      {R"({"type":"push","data":["{\"msg_id\":1}","x"]})", Type::Push, R"(["{\"msg_id\":1}","x"])", 0, 0, ""},
      {R"({"type":"push","data":[]})", Type::Push, "[]", 0, 0, ""},
      {R"({"type":"pong","seq":17})", Type::Pong, "", 17, 0, ""},
      {R"({"type":"pong","seq":"18"})", Type::Pong, "", 18, 0, ""},
      {R"({"type":"pong"})", Type::Pong, "", 0, 0, ""},
      {R"({"type":"kick","code":4001,"msg":"signed in elsewhere"})", Type::Kick, "", 0, 4001, "signed in elsewhere"},
      {R"({"type":"kick"})", Type::Kick, "", 0, 0, ""},
      {R"({"type":"news","data":1})", Type::Other, "", 0, 0, ""},
      {R"({"type":"push","data":{"a":1}})", Type::Malformed, "", 0, 0, ""},
      {R"({"type":"push"})", Type::Malformed, "", 0, 0, ""},
      {R"({"type":3})", Type::Malformed, "", 0, 0, ""},
      {R"({"data":[]})", Type::Malformed, "", 0, 0, ""},
      {R"(["push"])", Type::Malformed, "", 0, 0, ""},
      {"{{{", Type::Malformed, "", 0, 0, ""},
      {"", Type::Malformed, "", 0, 0, ""},
      {"\xff\xfe", Type::Malformed, "", 0, 0, ""},
      // What a JavaScript server writes: a byte-order mark, a text cut inside an emoji (its unpaired
      // surrogate escape read as U+FFFD), in the items or anywhere else in the frame.
      {"\xEF\xBB\xBF{\"type\":\"push\",\"data\":[\"{\\\"msg_id\\\":1}\"]}", Type::Push, R"(["{\"msg_id\":1}"])", 0, 0, ""},
      {R"({"type":"push","data":["cut \ud83d","\udc00 \ud83d\ude00"],"note":"\uD83D"})", Type::Push,
       "[\"cut \xEF\xBF\xBD\",\"\xEF\xBF\xBD \xF0\x9F\x98\x80\"]", 0, 0, ""},
      {R"({"type":"kick","code":4001,"msg":"bye \ud83d"})", Type::Kick, "", 0, 4001, "bye \xEF\xBF\xBD"},
      {"\xEF\xBB\xBF{\"type\":\"welcome\",\"\\ud83d\":1}", Type::Welcome, "", 0, 0, ""},
      {R"({"type":"push","data":[{"\ud83d":1},{"\ud83e":2}]})", Type::Push, "[{\"\xEF\xBF\xBD\":1},{\"\xEF\xBF\xBD\":2}]",
       0, 0, ""},
      // ... but not where U+FFFD for them would make two keys of one object one, and a member would go.
      {R"({"type":"push","data":["x"],"\ud83d":1,"\ud83e":2})", Type::Malformed, "", 0, 0, ""},
      {R"({"type":"push","data":["x"],"\ud83d":1,"\ud83d":2})", Type::Malformed, "", 0, 0, ""},
      {R"({"type":"push","data":[{"a\ud83d":1,"a\ufffd":2}]})", Type::Malformed, "", 0, 0, ""},
      {"\xEF\xBB\xBF{\"type\":\"kick\",\"\xEF\xBF\xBD\":1,\"\\udc00\":2}", Type::Malformed, "", 0, 0, ""},
      // What POCO's reader refuses for other reasons stays refused.
      {R"({"type":"push","data":[123456789012345678901]})", Type::Malformed, "", 0, 0, ""},
      {"\xEF\xBB\xBF\xEF\xBB\xBF{\"type\":\"welcome\"}", Type::Malformed, "", 0, 0, ""},
      {"{\"type\":\"push\",\"data\":[\"a\tb \\ud83d\"]}", Type::Malformed, "", 0, 0, ""},
  };
  for (const Case& c : cases) {
    const ScsServerFrame frame = netkernel::readScsServerFrame(c.text);
    EXPECT_EQ(frame.type, c.type) << c.text;
    EXPECT_EQ(frame.data, c.data) << c.text;
    EXPECT_EQ(frame.seq, c.seq) << c.text;
    EXPECT_EQ(frame.code, c.code) << c.text;
    EXPECT_EQ(frame.message, c.message) << c.text;
    // Only a Malformed frame must explain itself; for the other types the why field is not
    // checked.
    if (c.type == Type::Malformed) {
      EXPECT_FALSE(frame.why.empty()) << c.text;
    }
  }
}

// A server's Close is answered with its own code where a peer may send that code, with an empty Close to
// one without a code, and with a protocol error to anything else: the codes that stand only for what an
// end saw itself (no code 1005, no Close 1006, a TLS failure 1015) never go out.
TEST(ScsCloseFrames, AreAnsweredWithACodeAPeerMaySend) {
  struct Case {
    std::string payload;
    bool hasCode;
    int code;
    std::string reason;
    // Besides a plain code, the answer can be 0, meaning an empty Close.
    int answer;            // 0: an empty Close
    std::string answered;  // the answer's payload
  };
  const Case cases[] = {
      {std::string("\x03\xe8", 2), true, 1000, "", 1000, std::string("\x03\xe8", 2)},
      {std::string("\x03\xe9" "going away", 12), true, 1001, "going away", 1001, std::string("\x03\xe9", 2)},
      {std::string("\x03\xf3", 2), true, 1011, "", 1011, std::string("\x03\xf3", 2)},
      {std::string("\x03\xf6", 2), true, 1014, "", 1014, std::string("\x03\xf6", 2)},
      {std::string("\x0f\xa0" "bye", 5), true, 4000, "bye", 4000, std::string("\x0f\xa0", 2)},
      {std::string("\x0b\xb8", 2), true, 3000, "", 3000, std::string("\x0b\xb8", 2)},
      {std::string("\x13\x87", 2), true, 4999, "", 4999, std::string("\x13\x87", 2)},
      {"", false, 0, "", 0, ""},
      {std::string("\x03", 1), false, 0, "", 1002, std::string("\x03\xea", 2)},
      {std::string("\x03\xec", 2), true, 1004, "", 1002, std::string("\x03\xea", 2)},
      {std::string("\x03\xed", 2), true, 1005, "", 1002, std::string("\x03\xea", 2)},
      {std::string("\x03\xee", 2), true, 1006, "", 1002, std::string("\x03\xea", 2)},
      {std::string("\x03\xf7", 2), true, 1015, "", 1002, std::string("\x03\xea", 2)},
      {std::string("\x0b\xb7", 2), true, 2999, "", 1002, std::string("\x03\xea", 2)},
      {std::string("\x13\x88", 2), true, 5000, "", 1002, std::string("\x03\xea", 2)},
      {std::string("\x00\x00", 2), true, 0, "", 1002, std::string("\x03\xea", 2)},
      {std::string("\x03\xe7", 2), true, 999, "", 1002, std::string("\x03\xea", 2)},
      {std::string("\xff\xff", 2), true, 65535, "", 1002, std::string("\x03\xea", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const netkernel::ScsClose close = netkernel::readScsClose(c.payload);
    EXPECT_EQ(close.hasCode, c.hasCode);
    // A payload of exactly one byte is too short to hold a code, so it is malformed. It is
    // answered with 1002 even though it has no code.
    EXPECT_EQ(close.malformed, c.payload.size() == 1);
    if (c.hasCode) {
      EXPECT_EQ(close.code, c.code);
    }
    EXPECT_EQ(close.reason, c.reason);
    EXPECT_EQ(netkernel::scsCloseAnswer(close), c.answer);
    // The answer's payload is built from the answer code alone, so an answer of 0 yields an empty
    // payload, as in the empty-payload case.
    EXPECT_EQ(netkernel::scsClosePayload(netkernel::scsCloseAnswer(close)), c.answered);
  }
  // The normal close constant encodes to the same two bytes as the 1000 case above.
  EXPECT_EQ(netkernel::scsClosePayload(netkernel::kScsNormalClose), std::string("\x03\xe8", 2));
}

// The bounds are lower-inclusive: under 200 ms is level 1, 200 to 499 is 2, 500 to 999 is 3, and
// 1000 or more is 4. For example, 499 is 2 and 500 is 3.
TEST(ScsQuality, LevelsByRoundTrip) {
  const std::pair<int64_t, int> cases[] = {{0, 1},   {199, 1}, {200, 2},  {499, 2},
                                           {500, 3}, {999, 3}, {1000, 4}, {60000, 4}};
  for (const auto& [roundTrip, level] : cases) EXPECT_EQ(NetKernel::scsQualityLevel(roundTrip), level) << roundTrip;
}

}  // namespace
