/*
 * Wraps platform JSON helpers so that readers which fail by exception get a throw instead of an
 * empty result or a null pointer.
 */
#include "jsontext.h"

#include "platform/jsonobject.h"
#include "platform/pocojson.h"

#include <Poco/Exception.h>
#include <Poco/JSON/JSONException.h>

namespace httpagent {

std::string jsonValueText(const Poco::Dynamic::Var& value) {
  if (value.isEmpty()) throw Poco::InvalidAccessException("Can not convert empty value.");
  if (value.isString()) return value.convert<std::string>();
  return platform::indentedJson(value);
}

Poco::JSON::Object::Ptr parseJsonObject(const std::string& text) {
  std::string why;
  Poco::JSON::Object::Ptr object = platform::parseJsonObject(text, &why);
  // why holds the platform parser's reason, which becomes the exception's message.
  if (!object) throw Poco::JSON::JSONException(why);
  return object;
}

}  // namespace httpagent
