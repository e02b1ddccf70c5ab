#pragma once

#include <string>

namespace httpagent {

// A reply body as it may go into a log line. Replies carry RTC tokens, keys and signs, which never go
// into a log in the clear: in a JSON body, the values of members whose names speak of a secret (token,
// key, sign, secret, password, cookie, lumuss; any case) keep their first three characters and the rest
// becomes "***". The result is compact JSON; a body that is no JSON, or names no secret, stays as it is.
std::string maskedForLog(const std::string& body);

}  // namespace httpagent
