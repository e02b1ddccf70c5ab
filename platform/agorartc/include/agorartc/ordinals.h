#pragma once

#include "agorartc/rtcengine.h"

// libagora_rtc_sdk.so is loaded by full path and reached through the project's ordinal export table
// (platform/ordinallibrary.h): ordinal 2 makes a new engine on every call, ordinal 3 gives the version.
namespace agorartc {

enum Ordinal : int { kOrdinalCreateEngine = 2, kOrdinalVersion = 3 };

using CreateEngineFunction = agora::rtc::IRtcEngine* (*)();
// The version text ("2.4.0.5"); build, when not null, receives the build number.
using VersionFunction = const char* (*)(int* build);

inline constexpr const char* kVersionText = "2.4.0.5";
inline constexpr int kBuildNumber = 1105;

}  // namespace agorartc
