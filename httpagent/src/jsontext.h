#pragma once

#include <Poco/Dynamic/Var.h>
#include <Poco/JSON/Object.h>

#include <string>

namespace httpagent {

// A JSON value as text: a string without quotes, anything else in the indented JSON text form. Throws
// Poco::InvalidAccessException for a missing or null value.
std::string jsonValueText(const Poco::Dynamic::Var& value);

// The text parsed as a JSON object (platform::parseJsonObject), for readers that fail by exception.
// Throws Poco::JSON::JSONException, the reason as its message, for a text that is no JSON object.
Poco::JSON::Object::Ptr parseJsonObject(const std::string& text);

}  // namespace httpagent
