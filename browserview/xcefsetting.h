#pragma once

#include "cef/refcount.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

// A host window, as platform/postedmessage.h names it (the settings stay usable without the Qt layer).
namespace platform {
using MessageWindow = std::uintptr_t;
}

class ActionStore;
class SwitchStore;
struct XCefSettingData;

// The browser library's process-wide settings: the process-wide switches (set by the host, optionally
// from settings files) and the named actions through which the library calls back into the host.
class XCefSetting {
 public:
  // The instance, made on the first call and never destroyed.
  static XCefSetting* IniStance();

  // Stores the switch. The key "config-file" then reads the settings file its value names, at once.
  void AppendSwitch(const std::string& key, const std::string& value);
  void AppendSwitch(const std::wstring& key, const std::wstring& value);
  bool HasSwitch(const std::string& key) const;
  // Empty both for an absent key and for a flag.
  std::string GetSwitchValue(const std::string& key) const;
  std::map<std::string, std::string> GetParams();

  // Registers the action under the name, replacing one registered before.
  void AddAction(const std::string& name, const std::function<void(const std::string&)>& action);
  bool HasAction(const std::string& name);
  // A copy of the action; an empty function when none is registered.
  std::function<void(const std::string&)> GetAction(std::string name);
  void RemoveAction(const std::string& name);

  // The process entry, called once early in every process that runs the host's executable, before the
  // Qt application object exists. 0 or more: the process was a child of the engine that has run to its
  // end, and the host ends with that code. Below 0: the browser process, with the engine staged; the
  // engine itself starts when the application object is made.
  int InitializeContex(void* instance = nullptr);
  // Stops the engine; does nothing in a process without a browser context.
  void UnInitializeContex();

  // Puts a session cookie for the URL's scheme and host into the engine's shared store. Returns before
  // the engine has stored it; a load started after it carries it.
  void SetCookie(const std::string& url, const std::string& name, const std::string& value);
  // Posts one cookie notification to the window for each cookie of the URL with a name and a value.
  // Must be called on the engine's IO thread; elsewhere nothing is posted.
  void GetCookie(const std::string& url, platform::MessageWindow window);

  // The stores themselves, which the engine start-up hands on so that every reader sees one content.
  scoped_refptr<SwitchStore> Switches() const;
  scoped_refptr<ActionStore> Actions() const;

  // Both objects share one record afterwards.
  XCefSetting& operator=(const XCefSetting& other);

 protected:
  XCefSetting();
  ~XCefSetting();

 private:
  // Reads a settings file of key=value lines into the store.
  void InitFromFile(const std::string& path);

  // Shared, not owned alone: objects assigned from one another keep the record alive between them.
  std::shared_ptr<XCefSettingData> d;
};
