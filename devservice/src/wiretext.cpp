#include "wiretext.h"

#include <Poco/Base64Encoder.h>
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

std::string base64Of(const std::string& bytes) {
  std::ostringstream out;
  Poco::Base64Encoder encoder(out);
  encoder.rdbuf()->setLineLength(0);
  encoder << bytes;
  encoder.close();
  return out.str();
}

}  // namespace devservice
