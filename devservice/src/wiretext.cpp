/*
 * Each helper writes through a string stream or hands the work on. Poco's stringify with no indent
 * gives the compact form, and Poco's formatString escapes and quotes. The platform helper does the
 * base64.
 */
#include "wiretext.h"

#include "platform/base64text.h"
#include <Poco/JSON/Stringifier.h>

#include <sstream>

namespace devservice {

std::string compactJson(const Poco::JSON::Object& object) {
  std::ostringstream out;
  object.stringify(out);
  return out.str();
}

std::string quotedJson(const std::string& text) {
  std::ostringstream out;
  Poco::JSON::Stringifier::formatString(text, out);
  return out.str();
}

std::string base64Of(const std::string& bytes) { return platform::base64Text(bytes); }

}  // namespace devservice
