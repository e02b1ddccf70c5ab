#include "jsontext.h"

#include "platform/pocojson.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Parser.h>

namespace httpagent {

std::string jsonValueText(const Poco::Dynamic::Var& value) {
  if (value.isEmpty()) throw Poco::InvalidAccessException("Can not convert empty value.");
  if (value.isString()) return value.convert<std::string>();
  return platform::indentedJson(value);
}

Poco::JSON::Object::Ptr parseJsonObject(const std::string& text) {
  Poco::JSON::Parser parser;
  return parser.parse(text).extract<Poco::JSON::Object::Ptr>();
}

}  // namespace httpagent
