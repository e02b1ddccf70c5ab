#pragma once

#include <string>

namespace viewtest {

// A host name the engine is told cannot be resolved.
inline constexpr char kUnknownHost[] = "nosuch.lum.test";
std::string logFile();

}  // namespace viewtest
