#pragma once

#include "cef/commandline.h"

#include <string>
#include <vector>

// The browser process's command line on its way to Chromium, which reads its switches from the
// environment variable QTWEBENGINE_CHROMIUM_FLAGS (set before the engine starts; the process's own
// arguments are then ignored).
namespace cefstandin {

// Switches this system never hands to Chromium, wherever they come from (settings files included):
// those that turn off the sandbox, site isolation, web security or certificate checks, open a debugging
// port or pipe, or run the engine in one process. The key may carry its leading dashes.
bool IsUnsafeEngineSwitch(const std::string& key);
// The same for a key with its value: also "disable-features" naming a feature that isolates sites.
bool IsUnsafeEngineSwitch(const std::string& key, const std::string& value);
// Whether the key, without its leading dashes, is a switch name (letters, digits, "-", "_", "."): a
// key with blanks, quotes or "=" would become other arguments on the engine's command line.
bool IsEngineSwitchName(const std::string& key);
// Whether the switch may go to Chromium: a switch name, not the process role, not unsafe, not the
// request layer's, and a value that stays one argument (Chromium's reader has no way to carry a quote).
bool IsPassableEngineSwitch(const std::string& key, const std::string& value);
// Switches of the request layer, which sets them itself; a stored value would take its requests away.
bool IsRequestLayerSwitch(const std::string& key);

// The switches of the command line that may reach Chromium (IsPassableEngineSwitch), as "--key" or
// "--key=value" arguments, in key order; each one refused is logged by its key.
std::vector<std::string> EngineSwitchArguments(const CefCommandLine& command_line);

// The arguments as one text for the environment: blank-separated, a value with blanks in double quotes.
std::string JoinEngineArguments(const std::vector<std::string>& arguments);
// The reverse, as Chromium reads the environment's text: arguments end at a blank outside double quotes,
// and the quotes themselves are dropped. The engine's children read their switches the same way.
std::vector<std::string> SplitEngineArguments(const std::string& text);

}  // namespace cefstandin
