/*
 * Runs two checks on JSON the client sends. One scans the raw text for whitespace outside strings.
 * The other walks a parsed value and reports the first object member out of name order.
 */
#include "jsonchecks.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>

#include <vector>

namespace devservice {

// "" when no blank, tab or line break stands outside a string.
std::string checkCompactJson(const std::string& body) {
  bool inString = false;
  for (size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so a \" inside a string does not end it.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      return "the body is not compact";
    }
  }
  return "";
}

std::string checkJsonNameOrder(const Poco::Dynamic::Var& value) {
  if (value.type() == typeid(Poco::JSON::Object::Ptr)) {
    const auto object = value.extract<Poco::JSON::Object::Ptr>();
    std::vector<std::string> names;
    object->getNames(names);
    for (size_t i = 0; i < names.size(); ++i) {
      // !(a < b) also rejects a repeated name. Each member is searched before the next name is
      // compared, so a fault nested in an earlier member is reported before an order fault among
      // later siblings.
      if (i > 0 && !(names[i - 1] < names[i])) return "member \"" + names[i] + "\" is out of name order";
      std::string inner = checkJsonNameOrder(object->get(names[i]));
      if (!inner.empty()) return inner;
    }
  } else if (value.type() == typeid(Poco::JSON::Array::Ptr)) {
    const auto array = value.extract<Poco::JSON::Array::Ptr>();
    for (size_t i = 0; i < array->size(); ++i) {
      std::string inner = checkJsonNameOrder(array->get(static_cast<unsigned>(i)));
      if (!inner.empty()) return inner;
    }
  }
  return "";
}

}  // namespace devservice
