// The system-utility unit: starting, finding and ending processes.

#include "sysutil.h"

#include "sysutil_internal.h"
#include "platform/process.h"

namespace sysutil {
namespace {

// An argument with no space, tab or quote is returned as it stands. Others, and the empty string,
// are wrapped in double quotes with each inner quote escaped, so a"b becomes "a\"b".
std::string quoteArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

using namespace detail;

// ---- Processes ----

bool runProcessAndWait(const std::wstring& file, const std::wstring& parameters, const std::wstring& directory,
                       unsigned timeoutMs) {
  platform::StartOptions options;
  options.workingDirectory = narrow(directory);
  // The parameter text is split into separate arguments before the start.
  auto result = platform::runProcess(narrow(file), platform::splitCommandLine(narrow(parameters)),
                                     static_cast<int>(timeoutMs), options);
  if (!result.started) return false;
  // A process still running when the timeout ends counts as success; otherwise only exit code 0
  // does.
  if (result.stillRunning) return true;
  return result.exitCode == 0;
}

bool findProcessIds(const std::wstring& name, std::vector<unsigned long>& ids) {
  // Appends to ids without clearing it first, so true can also come from entries that were already
  // there.
  for (long pid : platform::findProcessesByName(narrow(name), false, false)) ids.push_back(static_cast<unsigned long>(pid));
  return !ids.empty();
}

unsigned long findProcessByName(const std::wstring& name) {
  auto ids = platform::findProcessesByName(narrow(name), true, true);
  // Returns the first match, or 0 when there is none.
  return ids.empty() ? 0 : static_cast<unsigned long>(ids.front());
}

void terminateProcesses(std::vector<unsigned long>& ids) {
  // ids is emptied afterwards, whatever each kill returned.
  for (unsigned long pid : ids) platform::killProcess(static_cast<long>(pid));
  ids.clear();
}

void terminateProcessesByName(const std::string& name) {
  for (long pid : platform::findProcessesByName(name, true, false)) platform::killProcess(pid);
}

// Rebuilds a single command line by quoting each argument and joining them with spaces.
std::wstring processCommandLine(unsigned long pid) {
  std::string line;
  for (const auto& argument : platform::processArguments(static_cast<long>(pid))) {
    if (!line.empty()) line += ' ';
    line += quoteArgument(argument);
  }
  return wide(line);
}

}  // namespace sysutil
