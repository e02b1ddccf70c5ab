#pragma once

#include <string>

// The recognition service's reply to a recording, as the library reads it.
struct SpeechReply {
  bool hasStatus = false;  // the reply holds "status"; without it the reply is an error
  std::string status;      // "status" as text ("" when null); "0" is success
};

// Reads a reply body: a JSON object, at most 64 levels deep (a deeper one is malformed and must not
// exhaust the stack). Throws a Poco exception when the body is no such object.
SpeechReply readSpeechReply(const std::string& body);
