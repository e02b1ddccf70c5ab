/*
 * Writes the engine log. open switches to a new file and records its path only when the open
 * succeeds. write builds a line "date time.mmm [function] text" with secrets masked, then appends
 * it under the mutex.
 */
#include "enginelog.h"

#include "platform/secretmask.h"

#include <chrono>
#include <ctime>

namespace agorartc {

bool EngineLog::open(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!file_.open(path)) return false;
  path_ = path;
  return true;
}

std::string EngineLog::path() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return path_;
}

void EngineLog::write(const std::string& function, const std::string& text) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  const std::string line = std::string(stamp) + "." + std::to_string(1000 + millis).substr(1) + " [" + function +
                           "] " + platform::maskSecretsInText(text) + "\n";
  // The line is fully built before the lock, so the lock only covers the file write.
  std::lock_guard<std::mutex> lock(mutex_);
  file_.write(line);
}

}  // namespace agorartc
