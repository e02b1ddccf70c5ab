#pragma once

// Sound levels (0..63.75, the loudest sample of the cycle) of the streams played and of the capture, once
// every monitor cycle on the SDK's audio thread, while monitoring.
#include "zegoliveroom/liveroom.h"

namespace ZEGO {
namespace SOUNDLEVEL {

struct ZegoSoundLevelInfo {
  char szStreamID[LIVEROOM::kZegoTextSize] = {};
  float soundLevel = 0;
};

class IZegoSoundLevelCallback {
 public:
  virtual ~IZegoSoundLevelCallback() = default;
  // One entry per stream played (none: no call); valid during the call.
  virtual void OnSoundLevelUpdate(ZegoSoundLevelInfo* /*levels*/, unsigned int /*count*/) {}
  // The own capture, under the published stream id ("" before publishing).
  virtual void OnCaptureSoundLevelUpdate(ZegoSoundLevelInfo* /*level*/) {}
};

// Settable before InitSDK; kept until UnInitSDK.
ZEGO_API bool SetSoundLevelCallback(IZegoSoundLevelCallback* callback);
// 100..3000 ms (200 by default); false outside.
ZEGO_API bool SetSoundLevelMonitorCycle(unsigned int cycleMs);
ZEGO_API bool StartSoundLevelMonitor();
ZEGO_API bool StopSoundLevelMonitor();

}  // namespace SOUNDLEVEL
}  // namespace ZEGO
