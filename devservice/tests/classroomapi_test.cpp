/*
 * Tests the classroom API two ways. checkClassroomRequest is called directly on hand-built Request
 * values, and installClassroomApi is driven through a started Server with real HTTP posts. kCommon
 * holds the shared keys in name order, and each body splices it after members that sort earlier,
 * so the whole object stays compact and sorted. The route test scripts one path's reply before
 * start, then checks every path's answer and that exactly one request was recorded per path.
 */
#include "devservice/classroomapi.h"
#include "devservice/server.h"

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>

#include <gtest/gtest.h>

using namespace devservice;

namespace {

// The names sort as mac, os, platformType, timeStamp, vc, version. Because the block is spliced
// last, any member put in front of it must sort before "mac".
const std::string kCommon = R"("mac":"AA-BB","os":"windows","platformType":2,"timeStamp":1700000000000,"vc":34,"version":"27_2.0.6_34")";

// The path is always attendroom; the check cases vary only the method, the content type and the
// body.
Request post(const std::string& body, const std::string& contentType = "application/json") {
  Request request;
  request.method = "POST";
  request.path = "/tidal-bayhall/room/attendroom";
  request.headers = {{"Content-Type", contentType}};
  request.body = body;
  return request;
}

// Uses a fresh session per post. The reply must parse as a JSON object, otherwise the extract
// throws and the test fails.
Poco::JSON::Object::Ptr postJson(uint16_t port, const std::string& path, const std::string& body) {
  Poco::Net::HTTPClientSession session("127.0.0.1", port);
  Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, path, Poco::Net::HTTPMessage::HTTP_1_1);
  request.setContentType("application/json");
  request.setContentLength(static_cast<std::streamsize>(body.size()));
  session.sendRequest(request) << body;
  Poco::Net::HTTPResponse response;
  std::string text;
  Poco::StreamCopier::copyToString(session.receiveResponse(response), text);
  return Poco::JSON::Parser().parse(text).extract<Poco::JSON::Object::Ptr>();
}

TEST(ClassroomApiCheck, AcceptsACompactBodyWithTheCommonKeysInNameOrder) {
  // The second call shows that a charset parameter on the content type is accepted. The third
  // shows that name order is checked inside nested objects and inside objects within arrays.
  EXPECT_EQ(checkClassroomRequest(post(R"({"groupId":5,"liveId":123,)" + kCommon + "}")), "");
  EXPECT_EQ(checkClassroomRequest(post("{" + kCommon + "}", "application/json; charset=utf-8")), "");
  EXPECT_EQ(checkClassroomRequest(post(R"({"data":{"a":1,"b":[{"x":1,"y":2}]},)" + kCommon + "}")), "");
}

TEST(ClassroomApiCheck, RefusesWhatTheServiceWouldNotTake) {
  struct Case {
    const char* what;
    Request request;
    const char* problem;  // a part of the expected text
  };
  // This starts as a valid request, so the GET case fails only on its method.
  Request get = post("{" + kCommon + "}");
  get.method = "GET";
  // Each case breaks one rule of an otherwise valid request. For example, "members out of order"
  // differs from an accepted body only by putting liveId before groupId, and the message names
  // groupId, the member found out of place.
  const Case cases[] = {
      {"a GET", get, "not POST"},
      {"a form body", post("{" + kCommon + "}", "application/x-www-form-urlencoded"), "content type"},
      {"no JSON", post("liveId=1"), "not JSON"},
      {"an array", post("[1]"), "not a JSON object"},
      {"blanks", post(R"({"groupId": 5,)" + kCommon + "}"), "not compact"},
      {"a line break", post("{\n" + kCommon + "}"), "not compact"},
      {"members out of order", post(R"({"liveId":1,"groupId":5,)" + kCommon + "}"), "\"groupId\" is out of name order"},
      {"nested members out of order", post(R"({"data":{"b":1,"a":2},)" + kCommon + "}"), "\"a\" is out of name order"},
      {"no common keys", post(R"({"liveId":1})"), "\"timeStamp\""},
      {"another os", post(R"({"mac":"","os":"linux","platformType":2,"timeStamp":1,"vc":34,"version":"v"})"), "\"os\""},
      {"another platform", post(R"({"mac":"","os":"windows","platformType":1,"timeStamp":1,"vc":34,"version":"v"})"),
       "\"platformType\""},
      {"a text time", post(R"({"mac":"","os":"windows","platformType":2,"timeStamp":"1","vc":34,"version":"v"})"),
       "\"timeStamp\""},
      {"a number version", post(R"({"mac":"","os":"windows","platformType":2,"timeStamp":1,"vc":34,"version":1})"),
       "\"version\""},
  };
  for (const Case& c : cases) {
    const std::string problem = checkClassroomRequest(c.request);
    // An empty result also fails here, because a non-empty expected part is never found in "".
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
  }
}

TEST(ClassroomApiRoutes, AnswerEveryPathAsScriptedAndRecordTheRequests) {
  Server server;
  auto api = installClassroomApi(server);
  // One path gets a non-zero errNo so the loop can tell the scripted reply apart from the defaults
  // the other paths give.
  api->setReply("/tidal-bayhall/room/leaveroom", {99, "signed in elsewhere", ""});
  server.start();
  const std::string body = R"({"liveId":1,)" + kCommon + "}";

  // Every path gets the same body once. So each must have exactly one recorded request, and that
  // request's body must be kept byte for byte.
  for (const std::string& path : classroomApiPaths()) {
    auto answer = postJson(server.port(), path, body);
    if (path == "/tidal-bayhall/room/leaveroom") {
      EXPECT_EQ(answer->getValue<int>("errNo"), 99);
      EXPECT_EQ(answer->getValue<std::string>("errstr"), "signed in elsewhere");
    } else {
      EXPECT_EQ(answer->getValue<int>("errNo"), 0) << path;
      EXPECT_TRUE(answer->isObject("data")) << path;
    }
    ASSERT_EQ(server.requests(path).size(), 1u) << path;
    EXPECT_EQ(server.requests(path)[0].body, body);
  }
  // This is a second post to attendroom after the loop's one; the default answer's data carries
  // isFirstAttend 1.
  EXPECT_EQ(postJson(server.port(), "/tidal-bayhall/room/attendroom", body)->getObject("data")->getValue<int>("isFirstAttend"),
            1);

  // A body missing the common keys is answered with errNo 1 and an errstr naming timeStamp, rather
  // than a failing HTTP status.
  auto refused = postJson(server.port(), "/tidal-bayhall/room/attendroom", R"({"liveId":1})");
  EXPECT_EQ(refused->getValue<int>("errNo"), 1);
  EXPECT_NE(refused->getValue<std::string>("errstr").find("timeStamp"), std::string::npos);
}

}  // namespace
