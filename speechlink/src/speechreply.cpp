/*
 * Turns the service's reply body into a SpeechReply: the JSON parser is held to kSpeechReplyDepth
 * levels, the top value must be an object, and "status" is kept as text when present. Any parse or
 * type failure leaves as a Poco exception.
 */
#include "speechreply.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

namespace {

constexpr size_t kSpeechReplyDepth = 64;

// The value of "status" as text; "" when it has none (null).
std::string statusText(const Poco::JSON::Object& reply) {
  try {
    return reply.get("status").convert<std::string>();
  } catch (const Poco::Exception&) {
    return std::string();
  }
}

}  // namespace

SpeechReply readSpeechReply(const std::string& body) {
  Poco::JSON::Parser parser;
  parser.setDepth(kSpeechReplyDepth);
  // A top value that is not an object, such as an array, fails in extract.
  Poco::JSON::Object::Ptr object = parser.parse(body).extract<Poco::JSON::Object::Ptr>();
  if (!object) throw Poco::JSON::JSONException("reply is null");
  SpeechReply reply;
  reply.hasStatus = object->has("status");
  if (reply.hasStatus) reply.status = statusText(*object);
  return reply;
}
