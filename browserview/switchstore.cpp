/*
 * Two mutex-guarded maps. Every method takes the store's lock for its whole body, so concurrent
 * Set and read calls never interleave.
 */
#include "switchstore.h"

void SwitchStore::Set(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  switches_[key] = value;
}

// Goes through Find, which takes the lock itself; std::mutex is not recursive, so Get must not
// lock first.
std::string SwitchStore::Get(const std::string& key) const {
  std::string value;
  Find(key, &value);
  return value;
}

bool SwitchStore::Has(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return switches_.count(key) > 0;
}

bool SwitchStore::Find(const std::string& key, std::string* value) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = switches_.find(key);
  if (it == switches_.end()) return false;
  if (value) *value = it->second;
  return true;
}

// The map is returned by value under the lock, so callers iterate a snapshot that later Set calls
// leave unchanged.
std::map<std::string, std::string> SwitchStore::Copy() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return switches_;
}

void ActionStore::Add(const std::string& name, const Action& action) {
  std::lock_guard<std::mutex> lock(mutex_);
  actions_[name] = action;
}

bool ActionStore::Has(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return actions_.count(name) > 0;
}

// The copy is made while the lock is held and called after Get returns, so an action may use this
// store again.
ActionStore::Action ActionStore::Get(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = actions_.find(name);
  return it == actions_.end() ? Action() : it->second;
}

void ActionStore::Remove(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  actions_.erase(name);
}
