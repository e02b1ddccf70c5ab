/*
 * Serves a fixed set of classroom endpoints with canned JSON replies and turns away requests that
 * are not shaped like the client's own. One route per path in kPaths is registered; each handler
 * validates the request with checkClassroomRequest, then wraps either the problem text or the
 * stored ClassroomReply in an errNo envelope. ClassroomApi keeps the per-path replies under a
 * mutex, so setReply can change a reply while server threads read it.
 */
#include "devservice/classroomapi.h"
#include "wiretext.h"

#include "jsonchecks.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/ParseHandler.h>
#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>

#include <sstream>

namespace devservice {
namespace {

// Every path here gets a route and a reply; a path not listed gets no route at all.
const std::vector<std::string> kPaths = {
    "/tidal-bayhall/room/roominit",         "/tidal-bayhall/room/getimage",
    "/tidal-bayhall/basic/upgrade",         "/tidal-bayhall/room/attendroom",
    "/tidal-bayhall/room/getposition",      "/tidal-bayhall/room/getgroupbeannum",
    "/tidal-bayhall/room/savestreampic",    "/tidal-bayhall/student/studentinfo",
    "/tidal-bayhall/room/streamservice",    "/tidal-bayhall/message/getmediaplayback",
    "/tidal-bayhall/room/connectmicback",   "/tidal-bayhall/room/connectmic",
    "/tidal-bayhall/room/connectmicinfo",   "/tidal-bayhall/room/leaveroom",
    "/tidal-bayhall/room/addnotice",        "/tidal-bayhall/room/transferdata",
    "/tidal-bayhall/loginfo/loghelper",     "/tidal-bayhall/loginfo/loginloginfo",
    "/tidal-bayhall/message/roomconfig",    "/tidal-bayhall/message/mute",
    "/tidal-bayhall/message/cleanscreen",   "/tidal-bayhall/message/pageturn",
    "/tidal-bayhall/message/interact",      "/tidal-bayhall/message/interactopen",
    "/tidal-bayhall/message/videoopen",     "/tidal-bayhall/message/teacherinfo",
    "/tidal-bayhall/message/video",
};

// What the client reads from the answers of a few paths; the rest answer an empty object.
const std::map<std::string, std::string> kDefaultData = {
    {"/tidal-bayhall/room/attendroom", R"({"isFirstAttend":1})"},
    {"/tidal-bayhall/room/getposition", R"({"groupList":[]})"},
    {"/tidal-bayhall/room/getgroupbeannum", R"({"groupBeanNumList":[]})"},
    {"/tidal-bayhall/room/connectmicinfo", R"({"connectMicId":0})"},
    {"/tidal-bayhall/room/getimage", R"({"content":""})"},
    {"/tidal-bayhall/student/studentinfo", R"({"uid":1001,"studentPhone":"","avatar":"","nickName":"student"})"},
};

Response answer(const ClassroomReply& reply) {
  // On success data is spliced in as raw text, so reply.data must already be valid JSON.
  if (reply.errNo == 0) return Response::json(R"({"errNo":0,"data":)" + reply.data + "}");
  // An error envelope carries no data field; errstr is escaped by quotedJson.
  return Response::json(R"({"errNo":)" + std::to_string(reply.errNo) + R"(,"errstr":)" + quotedJson(reply.errstr) + "}");
}

// Returns an empty string when the body passes, otherwise a message about the first failing key,
// checked in the order timeStamp, vc, version, mac, os, platformType.
std::string checkCommonKeys(const Poco::JSON::Object& body) {
  for (const char* name : {"timeStamp", "vc"}) {
    if (!body.has(name) || !body.get(name).isInteger()) return std::string("\"") + name + "\" is not a whole number";
  }
  for (const char* name : {"version", "mac"}) {
    if (!body.has(name) || !body.get(name).isString()) return std::string("\"") + name + "\" is not a text";
  }
  // The && chain reaches getValue only after has and the type test succeed, so a missing or
  // mistyped key gives a message rather than an exception.
  if (!body.has("os") || !body.get("os").isString() || body.getValue<std::string>("os") != "windows") {
    return "\"os\" is not \"windows\"";
  }
  if (!body.has("platformType") || !body.get("platformType").isInteger() || body.getValue<int>("platformType") != 2) {
    return "\"platformType\" is not 2";
  }
  return "";
}

}  // namespace

const std::vector<std::string>& classroomApiPaths() { return kPaths; }

// Paths without an entry in kDefaultData keep a default-constructed reply.
ClassroomApi::ClassroomApi() {
  for (const std::string& path : kPaths) {
    ClassroomReply reply;
    auto data = kDefaultData.find(path);
    if (data != kDefaultData.end()) reply.data = data->second;
    // No lock is taken because the object is not yet shared during construction.
    replies_[path] = reply;
  }
}

void ClassroomApi::setReply(const std::string& path, ClassroomReply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  replies_[path] = std::move(reply);
}

ClassroomReply ClassroomApi::reply(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = replies_.find(path);
  // An unknown path gets a default-constructed reply rather than an error.
  return it == replies_.end() ? ClassroomReply() : it->second;
}

std::shared_ptr<ClassroomApi> installClassroomApi(Server& server) {
  auto api = std::make_shared<ClassroomApi>();
  for (const std::string& path : kPaths) {
    // The lambda holds a shared_ptr copy, so the api lives as long as the route; the empty first
    // argument is the method, and checkClassroomRequest enforces POST itself.
    server.route("", path, [api, path](const Request& request) {
      const std::string problem = checkClassroomRequest(request);
      if (!problem.empty()) return answer({1, problem, ""});
      return answer(api->reply(path));
    });
  }
  return api;
}

// Checks run from cheapest to deepest and stop at the first problem: method, content type,
// parsing, object type, compact layout, key order, common keys.
std::string checkClassroomRequest(const Request& request) {
  if (request.method != "POST") return "the method is " + request.method + ", not POST";
  if (request.header("Content-Type").find("application/json") == std::string::npos) {
    return "the content type is not JSON";
  }
  Poco::Dynamic::Var parsed;
  try {
    // ParseHandler(true) keeps object keys in their written order, which checkJsonNameOrder relies
    // on.
    Poco::JSON::Parser parser(new Poco::JSON::ParseHandler(true));
    parsed = parser.parse(request.body);
  } catch (const Poco::Exception& e) {
    return "the body is not JSON: " + e.displayText();
  }
  // An array or scalar body parses but stops here, before extract is asked for an object.
  if (parsed.type() != typeid(Poco::JSON::Object::Ptr)) return "the body is not a JSON object";
  std::string problem = checkCompactJson(request.body);
  if (problem.empty()) problem = checkJsonNameOrder(parsed);
  if (problem.empty()) problem = checkCommonKeys(*parsed.extract<Poco::JSON::Object::Ptr>());
  return problem;
}

}  // namespace devservice
