/*
 * Parses and rebuilds a command line kept in one argv_ list: the program at index 0, switches from
 * 1 up to beginArgs_, then plain arguments, while switches_ maps each switch name without its
 * dashes to its value. Parsed switches and appended ones both go through AppendSwitchText, which
 * keeps the list and the map in step.
 */
#include "cef/commandline.h"

#include <fstream>
#include <iterator>

namespace {

const char kSwitchTerminator[] = "--";

size_t switchPrefixLength(const std::string& text) {
  if (text.compare(0, 2, "--") == 0) return 2;
  if (text.compare(0, 1, "-") == 0) return 1;
  return 0;
}

// Splits "--key=value" into its text before "=" (prefix kept) and the value.
bool splitSwitch(const std::string& arg, std::string& text, std::string& value) {
  size_t prefix = switchPrefixLength(arg);
  // A bare "-" or "--" holds only the prefix and stays a plain argument.
  if (prefix == 0 || prefix == arg.size()) return false;
  size_t equals = arg.find('=');
  text = arg.substr(0, equals);
  // Everything after the first "=" is the value, so "--a=b=c" gives "b=c"; with no "=" the value
  // is empty.
  value = equals == std::string::npos ? std::string() : arg.substr(equals + 1);
  return true;
}

}  // namespace

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine() { return new CefCommandLine(); }

CefRefPtr<CefCommandLine> CefCommandLine::GetGlobalCommandLine() {
  // One object for the process: what the application adds to it before the engine starts is what the
  // engine, and every later reader, sees.
  static const CefRefPtr<CefCommandLine> global = ReadProcessCommandLine();
  return global;
}

CefRefPtr<CefCommandLine> CefCommandLine::ReadProcessCommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  // Each argument ends in a NUL; the last NUL ends the loop without adding an empty entry, while
  // two NULs in a row give an empty argument.
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  std::vector<const char*> argv;
  for (const auto& arg : args) argv.push_back(arg.c_str());
  CefRefPtr<CefCommandLine> line = CreateCommandLine();
  line->InitFromArgv(static_cast<int>(argv.size()), argv.data());
  return line;
}

CefRefPtr<CefCommandLine> CefCommandLine::Copy() const {
  CefRefPtr<CefCommandLine> copy = CreateCommandLine();
  copy->argv_ = argv_;
  copy->beginArgs_ = beginArgs_;
  copy->switches_ = switches_;
  return copy;
}

void CefCommandLine::InitFromArgv(int argc, const char* const* argv) {
  // Reset runs first so even argc <= 0 or a null argv leaves argv_[0] present, which GetProgram
  // and SetProgram index without checking.
  Reset();
  if (argc <= 0 || !argv) return;
  argv_[0] = argv[0] ? argv[0] : "";
  bool parseSwitches = true;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i] ? argv[i] : "";
    // From the first "--" on nothing is parsed as a switch; the "--" itself is stored as an
    // argument and skipped by GetArguments.
    parseSwitches = parseSwitches && arg != kSwitchTerminator;
    std::string text, value;
    if (parseSwitches && splitSwitch(arg, text, value)) {
      AppendSwitchText(text, value);
    } else {
      argv_.push_back(arg);
    }
  }
}

void CefCommandLine::Reset() {
  argv_.assign(1, std::string());
  beginArgs_ = 1;
  switches_.clear();
}

void CefCommandLine::GetArgv(std::vector<CefString>& argv) const {
  argv.clear();
  for (const auto& arg : argv_) argv.emplace_back(arg);
}

CefString CefCommandLine::GetCommandLineString() const {
  std::string line;
  for (size_t i = 0; i < argv_.size(); ++i) {
    // Entries are joined with single spaces and no quoting.
    if (i) line.push_back(' ');
    line += argv_[i];
  }
  return line;
}

CefString CefCommandLine::GetProgram() const { return argv_[0]; }

void CefCommandLine::SetProgram(const CefString& program) { argv_[0] = program.ToString(); }

bool CefCommandLine::HasSwitch(const CefString& name) const { return switches_.count(name.ToString()) > 0; }

CefString CefCommandLine::GetSwitchValue(const CefString& name) const {
  auto it = switches_.find(name.ToString());
  return it == switches_.end() ? CefString() : CefString(it->second);
}

void CefCommandLine::GetSwitches(SwitchMap& switches) const {
  switches.clear();
  for (const auto& [key, value] : switches_) switches.emplace(key, value);
}

void CefCommandLine::AppendSwitch(const CefString& name) { AppendSwitchText(name.ToString(), std::string()); }

void CefCommandLine::AppendSwitchWithValue(const CefString& name, const CefString& value) {
  AppendSwitchText(name.ToString(), value.ToString());
}

// E.g. AppendSwitchWithValue("v", "3") stores switches_["v"] = "3" and inserts "--v=3" at
// beginArgs_, ahead of every argument; a name that keeps its dashes, like "-v", is written as
// given. A repeated name overwrites the map value but adds a second argv_ entry.
void CefCommandLine::AppendSwitchText(const std::string& text, const std::string& value) {
  size_t prefix = switchPrefixLength(text);
  switches_[text.substr(prefix)] = value;
  std::string written = prefix == 0 ? "--" + text : text;
  if (!value.empty()) written += "=" + value;
  argv_.insert(argv_.begin() + static_cast<std::ptrdiff_t>(beginArgs_), written);
  ++beginArgs_;
}

bool CefCommandLine::HasArguments() const {
  ArgumentList arguments;
  GetArguments(arguments);
  return !arguments.empty();
}

void CefCommandLine::GetArguments(ArgumentList& arguments) const {
  arguments.clear();
  bool terminatorSkipped = false;
  for (size_t i = beginArgs_; i < argv_.size(); ++i) {
    // Only the first "--" after the switches is dropped; any later one is an ordinary argument.
    if (!terminatorSkipped && argv_[i] == kSwitchTerminator) {
      terminatorSkipped = true;
      continue;
    }
    arguments.emplace_back(argv_[i]);
  }
}

// Goes after any "--" and is not added to switches_, even when it starts with a dash.
void CefCommandLine::AppendArgument(const CefString& argument) { argv_.push_back(argument.ToString()); }
