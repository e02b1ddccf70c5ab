#pragma once

#include <mutex>

namespace zegoliveroom {

// Camera and microphone settings; set by the exported functions at any time, read by the clocks.
struct MediaValues {
  int captureWidth = 320;
  int captureHeight = 180;
  int encodeWidth = 320;
  int encodeHeight = 180;
  int frameRate = 15;
  // Kept only: pictures are never mirrored, so that the test pattern's mark stays readable.
  int mirrorMode = 0;
  bool camera = true;
  bool audioMuted = false;
  bool echoCancellation = false;
  unsigned int recordMask = 0;
  int recordRate = 44100;
  int recordChannels = 1;
  unsigned int monitorCycleMs = 200;
};

class MediaSettings {
 public:
  MediaValues get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_;
  }
  template <class Change>
  void update(Change&& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    change(values_);
  }

 private:
  mutable std::mutex mutex_;
  MediaValues values_;
};

}  // namespace zegoliveroom
