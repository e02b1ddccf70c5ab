#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace netkernel {

// Which running download the files it writes belong to. A download claims its partial file and its
// target before it writes; a newer download (a higher task id) of the same path takes the claim over, so
// that an older one still running (a stopped one that ends later on its own thread among them) leaves the
// newer one's files alone: it removes nothing there and renames nothing over them. The file work that
// depends on a claim runs under the claims' lock, so that no claim changes hands between the check and
// the work.
class PathClaims {
 public:
  using Paths = std::vector<std::string>;

  // The claims of this process's downloads.
  static PathClaims& instance();

  // One spelling per file, so that two downloads that name a folder differently ("a//b/", a link to it)
  // claim the same file. Taken once per download: a folder removed meanwhile would spell it otherwise.
  static std::string keyOf(const std::string& path);

  // Claims the paths for the task, taking them over from older tasks, and runs work while it holds them;
  // false, with nothing claimed and work not run, when a newer task holds one of them.
  bool claim(int task, const Paths& paths, const std::function<void()>& work);
  // Runs work when the task still holds every one of the paths; false when it did not run.
  bool whileHeld(int task, const Paths& paths, const std::function<void()>& work);
  // Gives up what the task still holds of the paths.
  void release(int task, const Paths& paths);

 private:
  bool holdsAll(int task, const Paths& paths) const;  // mutex_ held

  std::mutex mutex_;
  std::map<std::string, int> owners_;  // path key -> task id
};

}  // namespace netkernel
