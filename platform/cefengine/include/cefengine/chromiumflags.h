#pragma once

#include "cef/commandline.h"

#include <string>
#include <vector>

// The browser process's command line on its way to Chromium, which reads its switches from the
// environment variable QTWEBENGINE_CHROMIUM_FLAGS (set before the engine starts; the process's own
// arguments are then ignored).
namespace cefstandin {

// Switches this system never hands to Chromium, wherever they come from (settings files included):
// those that turn off web security, the sandbox or certificate checks, or open a debugging port.
bool IsUnsafeEngineSwitch(const std::string& key);
// Switches of the request layer, which sets them itself; a stored value would take its requests away.
bool IsRequestLayerSwitch(const std::string& key);

// The switches of the command line that may reach Chromium, as "--key" or "--key=value" arguments,
// in key order. "type" (the process role) is never among them.
std::vector<std::string> EngineSwitchArguments(const CefCommandLine& command_line);

// The arguments as one text for the environment: blank-separated, a value with blanks in double quotes.
std::string JoinEngineArguments(const std::vector<std::string>& arguments);
// The reverse, as the engine's children read switches handed to them through the environment.
std::vector<std::string> SplitEngineArguments(const std::string& text);

}  // namespace cefstandin
