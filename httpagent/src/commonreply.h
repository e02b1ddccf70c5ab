#pragma once

#include <cstdint>
#include <string>

namespace httpagent {

// The usual success reply, an object with "errNo" 0 and an object "data", shaped without building the
// JSON library's document: the reply of nearly every API call passes here, and that document cost more
// than the network core's own work for the request.
//
// Only plain JSON is taken: strings without escapes or control bytes in well-formed UTF-8, integers of up
// to 18 digits (15 when negative), true, false and null, no name twice in an object, nesting up to 64
// levels. Then data is set to the same text as the general road gives ("data" in the indented form, with
// "apiTimes" and "apiUrl") and the answer is true. For every other text the answer is false, data is
// untouched, and the general road answers as it always did.
bool shapeCommonReply(const std::string& url, const std::string& body, int64_t elapsedMs, std::string& data);

}  // namespace httpagent
