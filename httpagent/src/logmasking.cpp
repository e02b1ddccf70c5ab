/*
 * Masks secrets in a reply body for logging. The body is parsed with Poco, every object and array
 * is rebuilt as a copy, and scalar values of members with secret-speaking names are replaced; the
 * copy is then written in compact form.
 */
#include "logmasking.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>
#include <Poco/String.h>

#include <sstream>

namespace httpagent {
namespace {

// Whether a text holds one of the words that name a secret, in any case.
bool speaksOfASecret(const std::string& text) {
  // Matching is by substring of the lowercased text, so "apiKey" and "monkey" both count as naming
  // a secret.
  static const char* const words[] = {"token", "key", "sign", "secret", "password", "cookie", "lumuss"};
  const std::string lower = Poco::toLower(text);
  for (const char* word : words) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

std::string maskedText(const Poco::Dynamic::Var& value) {
  if (!value.isString()) return "***";
  const std::string text = value.extract<std::string>();
  // A string longer than six characters keeps its first three, so "abcdefg" gives "abc***"; one of
  // six or fewer, or any non-string such as a number, becomes just "***".
  return text.substr(0, text.size() > 6 ? 3 : 0) + "***";
}

Poco::Dynamic::Var masked(const Poco::Dynamic::Var& value);

Poco::JSON::Object::Ptr maskedObject(const Poco::JSON::Object& object) {
  Poco::JSON::Object::Ptr copy = new Poco::JSON::Object;
  for (const auto& member : object) {
    // An object or array under a secret name is not masked whole but walked, so only its own
    // secret-named members are masked; a null value is copied as it stands.
    const bool secret = speaksOfASecret(member.first) && !member.second.isEmpty() &&
                        member.second.type() != typeid(Poco::JSON::Object::Ptr) &&
                        member.second.type() != typeid(Poco::JSON::Array::Ptr);
    copy->set(member.first, secret ? Poco::Dynamic::Var(maskedText(member.second)) : masked(member.second));
  }
  return copy;
}

Poco::Dynamic::Var masked(const Poco::Dynamic::Var& value) {
  if (value.type() == typeid(Poco::JSON::Object::Ptr)) {
    auto object = value.extract<Poco::JSON::Object::Ptr>();
    // A null object pointer is returned unchanged rather than dereferenced.
    return object ? Poco::Dynamic::Var(maskedObject(*object)) : value;
  }
  if (value.type() == typeid(Poco::JSON::Array::Ptr)) {
    auto array = value.extract<Poco::JSON::Array::Ptr>();
    if (!array) return value;
    Poco::JSON::Array::Ptr copy = new Poco::JSON::Array;
    for (const auto& element : *array) copy->add(masked(element));
    return copy;
  }
  return value;
}

}  // namespace

std::string maskedForLog(const std::string& body) {
  if (!speaksOfASecret(body)) return body;  // no member can name a secret
  try {
    Poco::JSON::Parser parser;
    // The root need not be an object: an array root is walked the same way, and a scalar root
    // comes back as it was.
    const Poco::Dynamic::Var root = parser.parse(body);
    std::ostringstream out;
    Poco::JSON::Stringifier::condense(masked(root), out);
    return out.str();
  } catch (const Poco::Exception&) {
    return body;
  }
}

}  // namespace httpagent
