#pragma once

#include <Poco/Base64Encoder.h>

#include <sstream>
#include <string>

// Header-only: its users link Poco::Foundation.
namespace platform {

// The bytes in Base64 on one line (no line breaks), as HTTP headers, JSON texts and pages take it.
inline std::string base64Text(const std::string& bytes) {
  std::ostringstream out;
  Poco::Base64Encoder encoder(out);
  encoder.rdbuf()->setLineLength(0);
  encoder << bytes;
  encoder.close();
  return out.str();
}

}  // namespace platform
