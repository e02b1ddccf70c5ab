// The library's one export: the ordinal table (platform/ordinallibrary.h).
#include "agorartc/ordinals.h"
#include "engine.h"

namespace {

// Allocates a new Engine on every call, so two creates give two separate engines.
agora::rtc::IRtcEngine* createEngine() { return new agorartc::Engine; }

const char* version(int* build) {
  if (build) *build = agorartc::kBuildNumber;
  return agorartc::kVersionText;
}

}  // namespace

// Maps an ordinal to a function address; any ordinal other than the two known ones gives nullptr.
extern "C" __attribute__((visibility("default"))) void* lum_ordinal_export(int ordinal) {
  switch (ordinal) {
    case agorartc::kOrdinalCreateEngine: return reinterpret_cast<void*>(&createEngine);
    case agorartc::kOrdinalVersion: return reinterpret_cast<void*>(&version);
    default: return nullptr;
  }
}
