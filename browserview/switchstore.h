#pragma once

#include "cef/refcount.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

// Switches: keys with UTF-8 values, in byte order of the keys. An empty value is a flag. Keys are taken
// as given (case and any leading "--" included). The process has one store and every view one more.
//
// Hosts fill the stores before the engine starts, but readers run on the engine's threads, so every
// operation takes the store's lock; readers get copies.
class SwitchStore : public base::RefCountedThreadSafe<SwitchStore> {
 public:
  SwitchStore() = default;

  // Inserts the key or replaces its value.
  void Set(const std::string& key, const std::string& value);
  // The value; empty when the key is absent (Has tells the two apart).
  std::string Get(const std::string& key) const;
  bool Has(const std::string& key) const;
  // Sets value only when the key is held.
  bool Find(const std::string& key, std::string* value) const;
  std::map<std::string, std::string> Copy() const;

 private:
  friend class base::RefCountedThreadSafe<SwitchStore>;
  ~SwitchStore() = default;

  mutable std::mutex mutex_;
  std::map<std::string, std::string> switches_;
};

// Named host callbacks, through which library code calls back into the host.
class ActionStore : public base::RefCountedThreadSafe<ActionStore> {
 public:
  using Action = std::function<void(const std::string&)>;

  ActionStore() = default;

  // Registers the action, replacing one of the same name.
  void Add(const std::string& name, const Action& action);
  bool Has(const std::string& name) const;
  // A copy of the action; empty when none is registered.
  Action Get(const std::string& name) const;
  // Nothing happens for a name that is not registered.
  void Remove(const std::string& name);

 private:
  friend class base::RefCountedThreadSafe<ActionStore>;
  ~ActionStore() = default;

  mutable std::mutex mutex_;
  std::map<std::string, Action> actions_;
};
