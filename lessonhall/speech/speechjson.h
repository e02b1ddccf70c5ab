#pragma once

#include <string>

// Pieces of the JSON texts the speech engines build by hand (their key order is part of what they send);
// their strings are written by platform::jsonString.
namespace speechjson {

// A decimal text as a bare JSON number; anything that is not one becomes 0.
std::string number(const std::string& decimal);

}  // namespace speechjson
