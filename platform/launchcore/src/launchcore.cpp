/*
 * Rebuilds one static record from the environment on every getMetadata call and returns its
 * address, so a pointer from an earlier call sees the newest path.
 */
#include "launchcore.h"

#include "platform/paths.h"
#include "platform/textconv.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

LaunchcoreMetadata g_metadata;

}  // namespace

extern "C" __attribute__((visibility("default"))) const LaunchcoreMetadata* getMetadata() {
  const char* noRecord = std::getenv("LAUNCHCORE_NO_RECORD");
  if (noRecord && std::string(noRecord) == "1") return nullptr;
  const char* chosen = std::getenv("LAUNCHCORE_PROGRAM");
  std::u16string path = platform::utf8ToUtf16(chosen ? chosen : platform::programFileName("LessonLobby.exe"));
  const size_t capacity = sizeof g_metadata.programPath / sizeof g_metadata.programPath[0];
  // Keeps at most 259 units so the zeroed last unit stays a NUL terminator; clearing the record
  // before the copy drops any longer earlier path.
  if (path.size() >= capacity) path.resize(capacity - 1);
  std::memset(&g_metadata, 0, sizeof g_metadata);
  std::memcpy(g_metadata.programPath, path.data(), path.size() * sizeof(char16_t));
  return &g_metadata;
}
