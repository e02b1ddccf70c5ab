#include "avtoolkit/recordlog.h"

#include "recordlogline.h"

#include "platform/heldfiles.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace {

std::mutex g_logMutex;

// Open from a recording's start to its end: held and closed on exec, so a clearing of the logs folder
// meanwhile leaves it and programs the host starts have nothing of it open. Never destroyed: an encoder
// may still log while the host's statics go.
platform::HeldLogFile& logFile() {
  static auto* file = new platform::HeldLogFile;
  return *file;
}

// Creates folder and its missing parents; true when it exists afterwards.
bool makeFolders(const std::string& folder) {
  for (size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat info {};
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

namespace avtoolkit {

void recordLog(const char* tag, const char* text) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  if (!logFile().isOpen()) return;
  timeval now {};
  ::gettimeofday(&now, nullptr);
  tm local {};
  ::localtime_r(&now.tv_sec, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  char millis[24];
  std::snprintf(millis, sizeof millis, ".%03ld", static_cast<long>(now.tv_usec / 1000));
  logFile().write(std::string(stamp) + millis + " [" + tag + "] " + text + "\n");
}

}  // namespace avtoolkit

extern "C" {

void initDtrecordLog(char* folder, int length) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  logFile().close();
  if (!folder || length <= 0) return;
  std::string path(folder, static_cast<size_t>(length));
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty() || !makeFolders(path)) return;
  logFile().open(path + "/dtrecord.log");
}

void uninitDtrecordLog() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  logFile().close();
}

}  // extern "C"
