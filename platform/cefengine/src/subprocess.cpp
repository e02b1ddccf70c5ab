#include "subprocess.h"

#include "cefengine/chromiumflags.h"
#include "platform/startmarks.h"

#include <QCoreApplication>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

// The engine's process main is exported by libQt5WebEngineCore, though no installed header declares it.
namespace QtWebEngineCore {
int processMain(int argc, const char** argv);
}

namespace cefstandin {

namespace {

std::string switchKey(const std::string& argument) {
  size_t begin = argument.find_first_not_of('-');
  if (begin == std::string::npos) return std::string();
  return argument.substr(begin, argument.find('=') == std::string::npos ? std::string::npos
                                                                         : argument.find('=') - begin);
}

}  // namespace

void RestartWithChildSwitches(const std::vector<std::string>& argv) {
  const char* text = std::getenv(kChildSwitchesVariable);
  if (!text || argv.empty()) return;
  std::vector<std::string> added = SplitEngineArguments(text);
  // The restarted process, and every process it starts, goes on without them.
  ::unsetenv(kChildSwitchesVariable);
  std::vector<std::string> arguments = argv;
  bool changed = false;
  for (const std::string& argument : added) {
    const std::string key = switchKey(argument);
    const size_t equals = argument.find('=');
    const std::string value = equals == std::string::npos ? std::string() : argument.substr(equals + 1);
    if (argument.compare(0, 2, "--") != 0 || !IsPassableEngineSwitch(key, value)) continue;
    bool present = std::any_of(arguments.begin() + 1, arguments.end(),
                               [&](const std::string& held) { return switchKey(held) == key; });
    if (present) continue;
    arguments.push_back(argument);
    changed = true;
  }
  if (!changed) return;
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  // The same process image again: the process keeps its id and the descriptors the engine handed it.
  ::execv("/proc/self/exe", pointers.data());
}

int RunEngineProcessMain(const std::vector<std::string>& argv) {
  std::vector<std::string> copy = argv;
  std::vector<char*> qtArgv;
  for (std::string& argument : copy) qtArgv.push_back(argument.data());
  qtArgv.push_back(nullptr);
  int qtArgc = static_cast<int>(copy.size());
  // The engine's children expect an application object, as the engine's own subprocess program makes one
  // over a copy of the arguments.
  QCoreApplication application(qtArgc, qtArgv.data());

  platform::markStart("helper-engine-main");
  std::vector<const char*> engineArgv;
  for (const std::string& argument : argv) engineArgv.push_back(argument.c_str());
  engineArgv.push_back(nullptr);
  return QtWebEngineCore::processMain(static_cast<int>(argv.size()), engineArgv.data());
}

}  // namespace cefstandin
