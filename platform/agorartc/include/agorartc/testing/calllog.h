#pragma once

#include <string>
#include <vector>

// Tests only: the engine operations and parameter calls the library took, in order, as one line each:
// the operation's name, then its arguments (texts as given, tokens and secrets masked). Nothing is
// recorded until a test starts the record; it is one per process and shared by every engine.
namespace agorartc::testing {

// Empties the record and records every call from now on.
void startRecordingCalls();
// Records nothing more and empties the record.
void stopRecordingCalls();
std::vector<std::string> calls();
void clearCalls();

}  // namespace agorartc::testing
