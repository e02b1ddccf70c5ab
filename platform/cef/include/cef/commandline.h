#pragma once

#include "cef/cefstring.h"
#include "cef/refcount.h"

#include <map>
#include <string>
#include <vector>

// The engine's command line: a program, switches and arguments. A switch is an argument that starts with
// "--" or "-" (and is more than that prefix); "--" alone ends the switches. "--key=value" stores key with
// value; a later switch of the same key replaces its value. Keys keep their letter case. Appending a key
// that carries its own "--" or "-" stores it without the prefix and writes it once.
class CefCommandLine : public virtual CefBaseRefCounted {
 public:
  typedef std::vector<CefString> ArgumentList;
  typedef std::map<CefString, CefString> SwitchMap;

  static CefRefPtr<CefCommandLine> CreateCommandLine();
  // This process's command line: one object, read from the process's arguments on the first call, which
  // every caller shares and may change (the application adds the engine's switches to it).
  static CefRefPtr<CefCommandLine> GetGlobalCommandLine();

  bool IsValid() const { return true; }
  CefRefPtr<CefCommandLine> Copy() const;

  void InitFromArgv(int argc, const char* const* argv);
  void Reset();

  // The program, the switches in the order they were added, then the arguments.
  void GetArgv(std::vector<CefString>& argv) const;
  // The elements of GetArgv joined by blanks.
  CefString GetCommandLineString() const;
  CefString GetProgram() const;
  void SetProgram(const CefString& program);

  bool HasSwitches() const { return !switches_.empty(); }
  bool HasSwitch(const CefString& name) const;
  // Empty when the switch is absent or has no value.
  CefString GetSwitchValue(const CefString& name) const;
  void GetSwitches(SwitchMap& switches) const;
  void AppendSwitch(const CefString& name);
  void AppendSwitchWithValue(const CefString& name, const CefString& value);

  bool HasArguments() const;
  void GetArguments(ArgumentList& arguments) const;
  void AppendArgument(const CefString& argument);

 private:
  CefCommandLine() = default;
  ~CefCommandLine() override = default;

  static CefRefPtr<CefCommandLine> ReadProcessCommandLine();
  void AppendSwitchText(const std::string& text, const std::string& value);

  std::vector<std::string> argv_{std::string()};  // UTF-8; [0] is the program
  size_t beginArgs_ = 1;                          // first argument after the switches
  std::map<std::string, std::string> switches_;

  IMPLEMENT_REFCOUNTING(CefCommandLine);
};
