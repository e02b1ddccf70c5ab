#pragma once

#include <string>

// Pieces of the JSON texts the speech engines build by hand (their key order is part of what they send).
namespace speechjson {

// text as a JSON string: quotes, backslashes and control characters escaped, everything else as it is.
std::string quoted(const std::string& text);
// A decimal text as a bare JSON number; anything that is not one becomes 0.
std::string number(const std::string& decimal);

}  // namespace speechjson
