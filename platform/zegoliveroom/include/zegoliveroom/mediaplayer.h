#pragma once

// The media players (0..kPlayerCount-1): each plays one sound file at a time through the speaker. A file
// plays for its play time (a WAV file's from its header, other files at 128 kbit/s); one that cannot be
// read raises OnPlayError. Events come on the SDK's threads; players need InitSDK.
#include "zegoliveroom/liveroom.h"

namespace ZEGO {
namespace MEDIAPLAYER {

constexpr int kPlayerCount = 4;
enum ZegoMediaPlayerIndex { PlayerIndex_First = 0 };
enum ZegoMediaPlayerError { kPlayerErrorFile = -1 };

class IZegoMediaPlayerEventCallback {
 public:
  virtual ~IZegoMediaPlayerEventCallback() = default;
  virtual void OnPlayStart() {}
  virtual void OnPlayError(int /*code*/) {}
  virtual void OnPlayPause() {}
  virtual void OnPlayResume() {}
  virtual void OnPlayStop() {}
  virtual void OnPlayEnd() {}
};

// Settable before InitSDK; kept until UnInitSDK.
ZEGO_API bool SetEventWithIndexCallback(IZegoMediaPlayerEventCallback* callback, int index);
// repeat: from the start again at every end, no play-end event.
ZEGO_API bool Start(const char* path, bool repeat, int index);
ZEGO_API bool Stop(int index);
ZEGO_API bool Pause(int index);
ZEGO_API bool Resume(int index);

}  // namespace MEDIAPLAYER
}  // namespace ZEGO
