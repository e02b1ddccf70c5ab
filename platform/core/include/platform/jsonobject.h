#pragma once

// The one reader of a text that must be one JSON object (replies, pushed frames, log records, requests to
// the local service): anything else, and any text the parser refuses, gives a null pointer instead of an
// exception. Needs Poco::JSON.
#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/ParseHandler.h>
#include <Poco/JSON/Parser.h>

#include <exception>
#include <string>

namespace platform {

// How the members of the objects read come back when walked: in byte order of their names (POCO's
// default), or in the order the text writes them (for checks of a peer's order).
enum class JsonMemberOrder { ByName, AsWritten };

// The text as a JSON object, or null when it is not JSON or its value is no object; then `why`, when
// given, says which: "not JSON (<the parser's message>)" or "not a JSON object".
inline Poco::JSON::Object::Ptr parseJsonObject(const std::string& text, std::string* why = nullptr,
                                               JsonMemberOrder order = JsonMemberOrder::ByName) {
  try {
    Poco::JSON::Parser parser(new Poco::JSON::ParseHandler(order == JsonMemberOrder::AsWritten));
    const Poco::Dynamic::Var value = parser.parse(text);
    if (value.type() == typeid(Poco::JSON::Object::Ptr)) return value.extract<Poco::JSON::Object::Ptr>();
    if (why) *why = "not a JSON object";
  } catch (const Poco::Exception& e) {
    if (why) *why = "not JSON (" + e.message() + ")";
  } catch (const std::exception& e) {
    if (why) *why = std::string("not JSON (") + e.what() + ")";
  }
  return nullptr;
}

}  // namespace platform
