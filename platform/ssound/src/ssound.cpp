/*
 * Exports the speech engine's four C entry points by ordinal. Each entry point first checks its
 * handle against the engines created here and answers -1 for any other handle.
 */
#include "ssound/ssound.h"

#include "ssoundengine.h"

#include <algorithm>
#include <mutex>
#include <vector>

#define SSOUND_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Engines live as long as the process (callers never release them); a handle that is not one of them
// is refused instead of being used.
std::mutex g_enginesMutex;
std::vector<ssound::SsoundEngine*>& engines() {
  // The list is reached through a pointer that is never deleted, so it stays valid even while
  // other statics are being destroyed.
  static auto* list = new std::vector<ssound::SsoundEngine*>;
  return *list;
}

ssound::SsoundEngine* engineOf(void* handle) {
  std::lock_guard<std::mutex> lock(g_enginesMutex);
  auto& list = engines();
  auto* engine = static_cast<ssound::SsoundEngine*>(handle);
  // The lock covers only the lookup; the engine's own method runs after it is released.
  return std::find(list.begin(), list.end(), engine) != list.end() ? engine : nullptr;
}

void* engineNew(const char* configuration) {
  ssound::SsoundEngine* engine = ssound::SsoundEngine::create(configuration);
  // A null handle is never listed, so later calls with it get -1.
  if (!engine) return nullptr;
  std::lock_guard<std::mutex> lock(g_enginesMutex);
  engines().push_back(engine);
  return engine;
}

int engineStart(void* handle, const char* request, char* id, ssound::Callback callback, const void* userData) {
  ssound::SsoundEngine* engine = engineOf(handle);
  return engine ? engine->start(request, id, callback, userData) : -1;
}

int engineFeed(void* handle, const void* data, int size) {
  ssound::SsoundEngine* engine = engineOf(handle);
  return engine ? engine->feed(data, size) : -1;
}

int engineStop(void* handle) {
  ssound::SsoundEngine* engine = engineOf(handle);
  return engine ? engine->stop() : -1;
}

}  // namespace

SSOUND_EXPORT void* lum_ordinal_export(int ordinal) {
  switch (ordinal) {
    case ssound::kOrdinalFeed: return reinterpret_cast<void*>(&engineFeed);
    case ssound::kOrdinalNew: return reinterpret_cast<void*>(&engineNew);
    case ssound::kOrdinalStart: return reinterpret_cast<void*>(&engineStart);
    case ssound::kOrdinalStop: return reinterpret_cast<void*>(&engineStop);
    // Ordinals outside the four from ssound.h return null.
    default: return nullptr;
  }
}
