#include "cefengine/chromiumflags.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace cefstandin {

namespace {

constexpr std::array<std::string_view, 4> kUnsafeSwitches = {
    "remote-debugging-port",
    "no-sandbox",
    "disable-web-security",
    "ignore-certificate-errors",
};

constexpr std::array<std::string_view, 4> kRequestLayerSwitches = {
    "proxy-server",
    "no-proxy-server",
    "proxy-bypass-list",
    "ignore-certificate-errors-spki-list",
};

// Keys are compared without their leading dashes: stores keep them as the host wrote them.
std::string_view bareKey(std::string_view key) {
  while (!key.empty() && key.front() == '-') key.remove_prefix(1);
  return key;
}

template <size_t N>
bool listed(const std::array<std::string_view, N>& list, const std::string& key) {
  return std::find(list.begin(), list.end(), bareKey(key)) != list.end();
}

}  // namespace

bool IsUnsafeEngineSwitch(const std::string& key) { return listed(kUnsafeSwitches, key); }

bool IsRequestLayerSwitch(const std::string& key) { return listed(kRequestLayerSwitches, key); }

std::vector<std::string> EngineSwitchArguments(const CefCommandLine& command_line) {
  CefCommandLine::SwitchMap switches;
  command_line.GetSwitches(switches);
  std::vector<std::string> arguments;
  for (const auto& [name, value] : switches) {
    std::string key = name.ToString();
    if (bareKey(key) == "type" || IsUnsafeEngineSwitch(key) || IsRequestLayerSwitch(key)) continue;
    std::string argument = "--" + std::string(bareKey(key));
    if (!value.empty()) argument += "=" + value.ToString();
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

std::string JoinEngineArguments(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) {
    if (!text.empty()) text.push_back(' ');
    size_t equals = argument.find('=');
    if (equals != std::string::npos && argument.find_first_of(" \t") != std::string::npos) {
      text += argument.substr(0, equals + 1) + '"' + argument.substr(equals + 1) + '"';
    } else {
      text += argument;
    }
  }
  return text;
}

std::vector<std::string> SplitEngineArguments(const std::string& text) {
  std::vector<std::string> arguments;
  std::string current;
  bool quoted = false;
  bool inArgument = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      inArgument = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inArgument) arguments.push_back(std::move(current));
      current.clear();
      inArgument = false;
    } else {
      current.push_back(c);
      inArgument = true;
    }
  }
  if (inArgument) arguments.push_back(std::move(current));
  return arguments;
}

}  // namespace cefstandin
