#pragma once

#include <fstream>
#include <mutex>
#include <string>

namespace agorartc {

// The engine's own log, written once "rtc.log_file" names a file: one line per operation, with a time.
// Secrets never reach it in the clear: callers mask tokens, and texts go through the secret masking.
class EngineLog {
 public:
  // false when the file cannot be opened for appending (the old one stays).
  bool open(const std::string& path);
  void write(const std::string& function, const std::string& text);
  std::string path() const;

 private:
  mutable std::mutex mutex_;
  std::ofstream file_;
  std::string path_;
};

}  // namespace agorartc
