#pragma once

#include <string>
#include <vector>

// Tests only: every engine operation and parameter call the library took, in order, as one line each:
// the operation's name, then its arguments (texts as given, tokens too). The log is one per process and
// shared by every engine.
namespace agorartc::testing {

std::vector<std::string> calls();
void clearCalls();

}  // namespace agorartc::testing
