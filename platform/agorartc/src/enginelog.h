#pragma once

#include "platform/heldfiles.h"

#include <mutex>
#include <string>

namespace agorartc {

// The engine's own log, written once "rtc.log_file" names a file: one line per operation, with a time.
// Secrets never reach it in the clear: callers mask tokens, and texts go through the secret masking.
// It stays open for the engine's life: held and closed on exec (platform::HeldLogFile), so a clearing
// of its folder leaves it and programs the host starts have nothing of it open.
class EngineLog {
 public:
  // false when the file cannot be opened for appending (the old one stays).
  bool open(const std::string& path);
  void write(const std::string& function, const std::string& text);
  std::string path() const;

 private:
  mutable std::mutex mutex_;
  platform::HeldLogFile file_;
  std::string path_;
};

}  // namespace agorartc
