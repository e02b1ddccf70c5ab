/*
 * HTTP controls for the relay: each route parses a JSON POST body, reads members by type and turns
 * them into calls on RtcRelay. A success answer is {"errNo":0,"data":...}. A refusal has errNo 1,
 * a reason in errstr and status 400. participant adds or removes a played participant, and message
 * sends a data message as one. mode applies any mix of scripted changes in a fixed order and
 * reports how many connections they reached.
 */
#include "devservice/rtcrelay.h"

#include "platform/jsonobject.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Stringifier.h>

#include <map>
#include <sstream>

namespace devservice {

namespace {

// data is put in unquoted, so it must already be JSON text.
Response answer(const std::string& data) { return Response::json(R"({"errNo":0,"data":)" + data + "}"); }

Response refusal(const std::string& why) {
  Poco::JSON::Object body;
  body.set("errNo", 1);
  body.set("errstr", why);
  std::ostringstream text;
  body.stringify(text);
  return Response::json(text.str(), 400);
}

// A member as T when present and convertible; false (and nothing stored) otherwise.
template <class T>
bool read(const Poco::JSON::Object& object, const std::string& name, T& value) {
  if (!object.has(name)) return false;
  try {
    value = object.get(name).convert<T>();
    return true;
  } catch (const Poco::Exception&) {
    return false;
  }
}

// channel and uid are required. With "leave": true the participant is removed and no other field
// matters. Otherwise each optional field that is missing or unconvertible keeps its RtcParticipant
// default, and addParticipant judges the result.
Response participant(RtcRelay& relay, const Request& request) {
  const Poco::JSON::Object::Ptr body = platform::parseJsonObject(request.body);
  RtcParticipant setup;
  if (!body || !read(*body, "channel", setup.channel) || !read(*body, "uid", setup.uid)) {
    return refusal("expected {\"channel\":text,\"uid\":number,...}");
  }
  read(*body, "sdk", setup.sdk);
  bool leave = false;
  read(*body, "leave", leave);
  if (leave) {
    return relay.removeParticipant(setup.sdk, setup.channel, setup.uid) ? answer(R"({"removed":true})")
                                                                         : refusal("no such participant");
  }
  read(*body, "width", setup.width);
  read(*body, "height", setup.height);
  read(*body, "fps", setup.fps);
  read(*body, "tone", setup.toneHz);
  read(*body, "level", setup.level);
  return relay.addParticipant(setup) ? answer(R"({"added":true})")
                                     : refusal("the participant exists or its size, fps or sdk is unusable");
}

// sdk defaults to agora. A string message is passed through as text, and any other value is
// stringified. sendMessage refuses text that is no JSON object.
Response message(RtcRelay& relay, const Request& request) {
  const Poco::JSON::Object::Ptr body = platform::parseJsonObject(request.body);
  std::string channel;
  std::string sdk = "agora";
  uint32_t uid = 0;
  if (!body || !read(*body, "channel", channel) || !read(*body, "uid", uid) || !body->has("message")) {
    return refusal("expected {\"channel\":text,\"uid\":number,\"message\":{...}}");
  }
  read(*body, "sdk", sdk);
  const Poco::Dynamic::Var value = body->get("message");
  std::string text;
  if (value.isString()) {
    text = value.extract<std::string>();
  } else {
    std::ostringstream out;
    Poco::JSON::Stringifier::stringify(value, out);
    text = out.str();
  }
  return relay.sendMessage(sdk, channel, uid, text) ? answer(R"({"sent":true})")
                                                    : refusal("no such participant, or the message is no object");
}

// Steps run in order: data mode, quality, ban, drop, tokens, error, device. A refusal returns at
// once, but earlier steps have already taken effect. For example, a valid data mode with a bad
// quality sets the mode and still answers 400.
Response mode(RtcRelay& relay, const Request& request) {
  const Poco::JSON::Object::Ptr body = platform::parseJsonObject(request.body);
  if (!body) return refusal("expected a JSON object");
  size_t reached = 0;
  std::string text;
  if (read(*body, "data", text)) {
    static const std::map<std::string, RtcDataMode> modes{{"normal", RtcDataMode::Normal},
                                                          {"drop", RtcDataMode::Drop},
                                                          {"reorder", RtcDataMode::Reorder},
                                                          {"duplicate", RtcDataMode::Duplicate}};
    const auto it = modes.find(text);
    if (it == modes.end()) return refusal("\"data\" is one of normal, drop, reorder, duplicate");
    relay.setDataMode(it->second);
  }
  if (const Poco::JSON::Object::Ptr quality = body->getObject("quality")) {
    uint32_t uid = 0;
    int tx = 0;
    int rx = 0;
    if (!read(*quality, "uid", uid) || !read(*quality, "tx", tx) || !read(*quality, "rx", rx)) {
      return refusal("\"quality\" is {\"uid\",\"tx\",\"rx\"}");
    }
    relay.setNetworkQuality(uid, tx, rx);
  }
  uint32_t uid = 0;
  if (read(*body, "ban", uid)) reached += relay.ban(uid);
  // "drop": true drops every connection, false drops none, and a number drops that uid's joined
  // connections. The boolean check keeps true from being read as a uid.
  if (body->has("drop")) {
    bool all = false;
    if (body->get("drop").isBoolean() && read(*body, "drop", all)) {
      if (all) reached += relay.dropConnections();
    } else if (read(*body, "drop", uid)) {
      reached += relay.dropConnectionsOf(uid);
    }
  }
  // Both token settings apply when present, the refusal first.
  if (read(*body, "refuseToken", text)) relay.refuseToken(text);
  if (read(*body, "requireToken", text)) relay.setRequiredToken(text);
  if (const Poco::JSON::Object::Ptr error = body->getObject("error")) {
    int code = 0;
    if (!read(*error, "code", code)) return refusal("\"error\" is {\"code\"[,\"message\"]}");
    std::string message;
    read(*error, "message", message);
    reached += relay.sendError(code, message);
  }
  if (const Poco::JSON::Object::Ptr device = body->getObject("device")) {
    std::string kind;
    std::string id;
    std::string event;
    if (!read(*device, "kind", kind) || !read(*device, "id", id) || !read(*device, "event", event)) {
      return refusal("\"device\" is {\"kind\",\"id\",\"event\"}");
    }
    reached += relay.sendDeviceEvent(kind, id, event);
  }
  // Steps that return no count (data mode, quality, tokens) add nothing.
  return answer(R"({"connections":)" + std::to_string(reached) + "}");
}

}  // namespace

// Each route holds the shared_ptr, so the relay lives as long as its routes.
void installRtcRelayControls(Server& server, const std::shared_ptr<RtcRelay>& relay) {
  server.route("POST", "/devservice/rtc/participant", [relay](const Request& request) { return participant(*relay, request); });
  server.route("POST", "/devservice/rtc/message", [relay](const Request& request) { return message(*relay, request); });
  server.route("POST", "/devservice/rtc/mode", [relay](const Request& request) { return mode(*relay, request); });
}

}  // namespace devservice
