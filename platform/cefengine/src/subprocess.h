#pragma once

#include <string>
#include <vector>

// A child process of the engine: the engine's process main, as the engine's own subprocess program runs
// it, over the process's arguments.
namespace cefstandin {

// The environment variable through which the browser process hands every child the switches it adds
// (the engine has no hook at child launch).
inline constexpr char kChildSwitchesVariable[] = "LUM_ENGINE_CHILD_SWITCHES";

// When the environment names switches that argv lacks, starts this executable again with them appended
// (so that they are on the child's command line for everyone to see) and does not return; otherwise, or
// when that fails, returns and the process goes on with its own arguments.
void RestartWithChildSwitches(const std::vector<std::string>& argv);

// Runs the engine's process main over argv and returns its exit code.
int RunEngineProcessMain(const std::vector<std::string>& argv);

}  // namespace cefstandin
