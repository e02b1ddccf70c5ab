#pragma once

#include <map>
#include <string>

// hostagent runs code that lives in a library, in a process of its own.
//
// With parameters, its command line holds key=value pieces after "**" ("**Entry=EntryPoint",
// "**Path=<library>", "**CmdLine=<text>"): it loads the library (by its full path only), looks up the
// export named by Entry and calls it; the export's result is the exit code, -1 when the library or the
// export is missing. Without parameters it asks the start-up module core/launchcore for the program to
// start beside it, and starts that.
namespace hostagent {

// The export it calls: its own module handle, the previous-instance handle, the CmdLine text and the
// show command; the result becomes the exit code.
using EntryFunction = int (*)(void* instance, void* previousInstance, const wchar_t* commandLine, int showCommand);

// The show command handed to the export.
inline constexpr int kShowDefault = 10;
// Where the start-up module's record holds the program's path (NUL-terminated UTF-16, relative to
// hostagent's folder).
inline constexpr size_t kProgramPathOffset = 2188;
// The message when the program named by the start-up module cannot be started.
inline constexpr const char* kMissingProgramMessage = "安装文件缺失或损坏，请到官网重新下载安装";
inline constexpr const char* kMessageCaption = "Lumora";

using ParameterMap = std::map<std::wstring, std::wstring>;

// The whole command line as one text: the program path, then each argument after a blank.
std::wstring fullCommandLine(int argc, const char* const* argv);
// Splits at every "**", drops the first piece (the program path), and reads each further piece as
// key=value at its first "="; a piece without "=" or with nothing after it is skipped, and the first
// value of a key stays.
ParameterMap parseParameters(const std::wstring& commandLine);

// Parameters mode: the exit code.
int runExport(const ParameterMap& parameters);
// No-parameters mode, for a hostagent in folder (ending in '/'): the exit code.
int runStartupModule(const std::string& folder);

}  // namespace hostagent
