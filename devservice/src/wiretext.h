#pragma once

#include <Poco/JSON/Object.h>

#include <string>

// The text forms the service's routes write: compact JSON, JSON string literals and base64.
namespace devservice {

// The object as JSON without blanks.
std::string compactJson(const Poco::JSON::Object& object);

// The text as a JSON string literal, quotes included.
std::string quotedJson(const std::string& text);

// The bytes in base64 on one line.
std::string base64Of(const std::string& bytes);

}  // namespace devservice
