#pragma once

#include <cstdint>
#include <string>

namespace httpagent {

// The user texts of failed answers (UTF-8).
extern const char* const kTextRetry;          // a reply that is not JSON
extern const char* const kTextTimeout;        // a time-out
extern const char* const kTextCheckNetwork;   // any other transport failure

// One 2xx reply turned into the caller's (errNo, data).
struct ShapedReply {
  enum class Note { None, NotJson, SyntaxError, OtherError };  // which log line goes with it

  int errNo = 0;
  std::string data;
  Note note = Note::None;
};

// The answer table: a content type without "application/json" gives -4; an object with "errNo" 0 gives
// 0 and its "data" as text ("data" objects gain "apiTimes" and "apiUrl"); another "errNo" gives that
// number and "errstr" (or the whole body); a body that is no JSON gives -2, any other conversion
// failure -3, both with the JSON library's error text.
// The usual success reply takes the common road (commonreply.h), every other one the general road.
ShapedReply shapeReply(const std::string& url, const std::string& body, const std::string& contentType,
                       int64_t elapsedMs);
// The general road alone: every body through the JSON library's document.
ShapedReply shapeAnyReply(const std::string& url, const std::string& body, const std::string& contentType,
                          int64_t elapsedMs);

}  // namespace httpagent
