#include "avtoolkit/recordlog.h"

#include "recordlogline.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace {

std::mutex g_logMutex;
FILE* g_logFile = nullptr;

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
  if (!g_logFile) return;
  timeval now {};
  ::gettimeofday(&now, nullptr);
  tm local {};
  ::localtime_r(&now.tv_sec, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::fprintf(g_logFile, "%s.%03ld [%s] %s\n", stamp, static_cast<long>(now.tv_usec / 1000), tag, text);
  std::fflush(g_logFile);
}

}  // namespace avtoolkit

extern "C" {

void initDtrecordLog(char* folder, int length) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  if (g_logFile) {
    std::fclose(g_logFile);
    g_logFile = nullptr;
  }
  if (!folder || length <= 0) return;
  std::string path(folder, static_cast<size_t>(length));
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty() || !makeFolders(path)) return;
  g_logFile = std::fopen((path + "/dtrecord.log").c_str(), "ae");
}

void uninitDtrecordLog() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  if (g_logFile) std::fclose(g_logFile);
  g_logFile = nullptr;
}

}  // extern "C"
