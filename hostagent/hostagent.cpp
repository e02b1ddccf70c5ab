#include "hostagent.h"

#include "launchcore.h"

#include "platform/paths.h"
#include "platform/textconv.h"
#include "sysutil.h"

#include <cstring>
#include <dlfcn.h>
#include <iostream>

namespace hostagent {
namespace {

// The longest program path read from the start-up module's record, in UTF-16 units.
constexpr size_t kLongestProgramPath = 4096;

std::wstring valueOf(const ParameterMap& parameters, const wchar_t* key) {
  auto found = parameters.find(key);
  return found == parameters.end() ? std::wstring() : found->second;
}

std::u16string programPathOf(const void* record) {
  const char* at = static_cast<const char*>(record) + kProgramPathOffset;
  std::u16string text;
  for (size_t i = 0; i < kLongestProgramPath; ++i) {
    char16_t unit;
    std::memcpy(&unit, at + i * sizeof unit, sizeof unit);
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

}  // namespace

std::wstring fullCommandLine(int argc, const char* const* argv) {
  std::wstring line;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) line += L' ';
    line += sysutil::utf8ToWide(argv[i]);
  }
  return line;
}

ParameterMap parseParameters(const std::wstring& commandLine) {
  ParameterMap parameters;
  std::vector<std::wstring> pieces = sysutil::splitWideString(commandLine, L"**");
  for (size_t i = 1; i < pieces.size(); ++i) {
    const std::wstring& piece = pieces[i];
    auto eq = piece.find(L'=');
    if (eq == std::wstring::npos || eq + 1 == piece.size()) continue;
    parameters.emplace(piece.substr(0, eq), piece.substr(eq + 1));
  }
  return parameters;
}

int runExport(const ParameterMap& parameters) {
  const std::string path = sysutil::wideToUtf8(valueOf(parameters, L"Path"));
  // Full paths only: a bare name would be looked for along the library search path.
  if (path.empty() || path[0] != '/') return -1;
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return -1;
  const std::string entry = sysutil::wideToUtf8(valueOf(parameters, L"Entry"));
  auto function = reinterpret_cast<EntryFunction>(entry.empty() ? nullptr : ::dlsym(library, entry.c_str()));
  if (!function) {
    ::dlclose(library);
    return -1;
  }
  const std::wstring commandLine = valueOf(parameters, L"CmdLine");
  // The library stays loaded until the process ends.
  return function(::dlopen(nullptr, RTLD_NOW), nullptr, commandLine.c_str(), kShowDefault);
}

int runStartupModule(const std::string& folder) {
  const std::string module = platform::joinPath(folder, "core", platform::libraryFileName("launchcore.dll"));
  std::u16string program;
  if (void* library = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    // Called through its declared type: a call through another function type (const void* (*)()) is
    // undefined behaviour even where the pointers' representations agree.
    using MetadataFunction = decltype(&::getMetadata);
    auto getMetadata = reinterpret_cast<MetadataFunction>(::dlsym(library, "getMetadata"));
    if (getMetadata) {
      if (const void* record = getMetadata()) program = programPathOf(record);
    }
    ::dlclose(library);
  }
  if (program.empty()) return -1;
  const std::string path = platform::joinPath(folder, platform::utf16ToUtf8(program));
  if (!sysutil::runProcessAndWait(sysutil::utf8ToWide(path), std::wstring(), sysutil::utf8ToWide(folder), 0)) {
    // There is no window of ours to show it in: the message goes to the error stream.
    std::cerr << kMessageCaption << ": " << kMissingProgramMessage << std::endl;
  }
  return 0;
}

}  // namespace hostagent
