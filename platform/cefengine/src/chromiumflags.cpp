/*
 * Decides which switches from the host's command line may reach the engine and turns them into
 * argument text and back. EngineSwitchArguments drops each switch IsPassableEngineSwitch refuses
 * and writes the rest as "--name" or "--name=value". JoinEngineArguments quotes values holding
 * spaces, and SplitEngineArguments reads that text back. Names are compared in ASCII lower case
 * without leading dashes, against fixed lists and a prefix.
 */
#include "cefengine/chromiumflags.h"

#include "cef/logging.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace cefstandin {

namespace {

// Matched whole against the lowered key, so every entry must be written in lower case to ever
// match.
constexpr std::array<std::string_view, 25> kUnsafeSwitches = {
    // the sandbox, and the programs that would start the engine's children outside it
    "no-sandbox",
    "disable-setuid-sandbox",
    "disable-seccomp-filter-sandbox",
    "disable-namespace-sandbox",
    "disable-gpu-sandbox",
    "no-zygote",
    "no-zygote-sandbox",
    "allow-sandbox-debugging",
    "renderer-cmd-prefix",
    "utility-cmd-prefix",
    "gpu-launcher",
    "ppapi-plugin-launcher",
    // site isolation
    "disable-site-isolation-trials",
    "disable-site-isolation-for-policy",
    // web security
    "disable-web-security",
    "allow-running-insecure-content",
    "reduce-security-for-testing",
    // certificate checks
    "ignore-certificate-errors",
    "ignore-urlfetcher-cert-requests",
    "allow-insecure-localhost",
    // debugging ports and pipes (every "remote-debugging-" switch is refused, see below)
    "remote-debugging-port",
    "remote-debugging-pipe",
    // one process
    "single-process",
    "in-process-gpu",
    "in-process-plugins",
};

// Matched as a prefix, so "remote-debugging-address" is refused though it is not listed.
constexpr std::string_view kDebuggingPrefix = "remote-debugging-";

// Features whose absence turns off site isolation.
constexpr std::array<std::string_view, 4> kIsolationFeatures = {
    "IsolateOrigins",
    "SitePerProcess",
    "site-per-process",
    "StrictOriginIsolation",
};

// Kept out of the host's switches: stageChromiumFlags in engine.cpp appends the request layer's
// own arguments after them.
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

// Chromium reads switch names as written on this platform; the comparison ignores ASCII case all the same,
// so that a key spelt otherwise is refused as well, whatever reads it.
std::string lowerKey(std::string_view key) {
  // Only A to Z are lowered; "--No-Sandbox" becomes "no-sandbox".
  std::string lower(bareKey(key));
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

template <size_t N>
bool listed(const std::array<std::string_view, N>& list, const std::string& key) {
  return std::find(list.begin(), list.end(), lowerKey(key)) != list.end();
}

// The features of a comma list, as Chromium reads "--disable-features" (a "<" names a field trial).
bool namesIsolationFeature(const std::string& list) {
  size_t start = 0;
  // Runs while start <= size, so the text after the last comma is checked too. For example, "Foo,
  // SitePerProcess<Trial" gives "Foo" and "SitePerProcess", and the second matches.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string_view feature(list.data() + start, comma - start);
    // Everything from the first '<' on is dropped, leaving the feature's name.
    feature = feature.substr(0, feature.find('<'));
    while (!feature.empty() && (feature.front() == ' ' || feature.front() == '*')) feature.remove_prefix(1);
    while (!feature.empty() && feature.back() == ' ') feature.remove_suffix(1);
    for (std::string_view isolation : kIsolationFeatures) {
      if (feature.size() == isolation.size() && lowerKey(feature) == lowerKey(isolation)) return true;
    }
    start = comma + 1;
  }
  return false;
}

}  // namespace

bool IsUnsafeEngineSwitch(const std::string& key) {
  // For a key shorter than the prefix, compare checks fewer characters and so never returns 0.
  return listed(kUnsafeSwitches, key) || lowerKey(key).compare(0, kDebuggingPrefix.size(), kDebuggingPrefix) == 0;
}

bool IsUnsafeEngineSwitch(const std::string& key, const std::string& value) {
  // Only disable-features is judged by its value: "Foo,IsolateOrigins" is refused, "Foo" passes.
  return IsUnsafeEngineSwitch(key) || (lowerKey(key) == "disable-features" && namesIsolationFeature(value));
}

bool IsEngineSwitchName(const std::string& key) {
  const std::string_view name = bareKey(key);
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
  });
}

bool IsPassableEngineSwitch(const std::string& key, const std::string& value) {
  // A value holding a double quote or a NUL byte is refused, so the quoting of JoinEngineArguments
  // always reads back whole.
  return IsEngineSwitchName(key) && lowerKey(key) != "type" && !IsUnsafeEngineSwitch(key, value) &&
         !IsRequestLayerSwitch(key) && value.find_first_of(std::string_view("\"\0", 2)) == std::string::npos;
}

bool IsRequestLayerSwitch(const std::string& key) { return listed(kRequestLayerSwitches, key); }

std::vector<std::string> EngineSwitchArguments(const CefCommandLine& command_line) {
  CefCommandLine::SwitchMap switches;
  command_line.GetSwitches(switches);
  std::vector<std::string> arguments;
  for (const auto& [name, value] : switches) {
    const std::string key = name.ToString();
    const std::string text = value.ToString();
    if (!IsPassableEngineSwitch(key, text)) {
      // This check keeps case while the refusal ignores it, so "TYPE" is refused with a warning
      // and "type" silently.
      if (bareKey(key) != "type") LOG(WARNING) << "The engine switch \"" << key << "\" is refused.";
      continue;
    }
    // Leading dashes become exactly two and the name keeps its case: "-Foo" with "1" gives
    // "--Foo=1".
    std::string argument = "--" + std::string(bareKey(key));
    if (!text.empty()) argument += "=" + text;
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

std::string JoinEngineArguments(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) {
    if (!text.empty()) text.push_back(' ');
    size_t equals = argument.find('=');
    // Only the value is quoted: "--lang=en US" becomes --lang="en US".
    if (equals != std::string::npos && argument.find(' ') != std::string::npos) {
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
    // A quote toggles quoting and is dropped, but it still starts an argument, so a bare "" gives
    // an empty one.
    if (c == '"') {
      quoted = !quoted;
      inArgument = true;
    } else if (c == ' ' && !quoted) {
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
