/*
 * Keeps one process-wide map from path key to the id of the task that claims it, behind one mutex;
 * claim, whileHeld and release each take that lock, and the caller's work runs inside it.
 */
#include "pathclaims.h"

#include <filesystem>

namespace netkernel {

PathClaims& PathClaims::instance() {
  static PathClaims claims;
  return claims;
}

std::string PathClaims::keyOf(const std::string& path) {
  std::error_code error;
  std::filesystem::path key = std::filesystem::weakly_canonical(path, error);
  // Fallbacks when canonicalising fails: first the absolute path normalised by its text alone,
  // then the path as given, normalised the same way.
  if (error) key = std::filesystem::absolute(path, error).lexically_normal();
  if (error) key = std::filesystem::path(path).lexically_normal();
  return key.string();
}

bool PathClaims::claim(int task, const Paths& paths, const std::function<void()>& work) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::string& path : paths) {
    auto owner = owners_.find(path);
    // An owner with an equal or lower id does not block, so task 9 takes a path from task 7 or
    // again from itself, while task 7 is refused a path of task 9.
    if (owner != owners_.end() && owner->second > task) return false;
  }
  // Every path is checked before any is written, so a refusal leaves nothing claimed.
  for (const std::string& path : paths) owners_[path] = task;
  work();
  return true;
}

bool PathClaims::whileHeld(int task, const Paths& paths, const std::function<void()>& work) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!holdsAll(task, paths)) return false;
  work();
  return true;
}

void PathClaims::release(int task, const Paths& paths) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::string& path : paths) {
    auto owner = owners_.find(path);
    // Only the task's own claim goes; a path a newer task took over stays with it.
    if (owner != owners_.end() && owner->second == task) owners_.erase(owner);
  }
}

bool PathClaims::holdsAll(int task, const Paths& paths) const {
  for (const std::string& path : paths) {
    auto owner = owners_.find(path);
    if (owner == owners_.end() || owner->second != task) return false;
  }
  return true;
}

}  // namespace netkernel
