#pragma once

#include "callbacks.h"
#include "mediaplayers.h"
#include "mediasettings.h"
#include "room.h"

#include "rtcsim/eventthread.h"
#include "rtcsim/periodicthread.h"
#include "rtcsim/tone.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace zegoliveroom {

// What an SDK session does on its own clocks: the camera (preview rendered under the empty stream id,
// pictures published), the microphone every 10 ms (recorded audio, audio published, sound levels once a
// monitor cycle) and the media players (their events on the session's event thread).
class LocalMedia {
 public:
  // ownUid: the user's uid for pictures made before the room gives one.
  LocalMedia(Callbacks& callbacks, const MediaSettings& settings, uint32_t ownUid);
  ~LocalMedia();
  LocalMedia(const LocalMedia&) = delete;
  LocalMedia& operator=(const LocalMedia&) = delete;

  void start();
  // No call of the clocks or the event thread runs after it returns.
  void stop();

  void setRoom(std::shared_ptr<Room> room);
  void setPreview(bool on) { preview_ = on; }
  void setMonitoring(bool on) { monitoring_ = on; }
  void setSideInfo(bool on) { sideInfo_ = on; }
  bool sideInfo() const { return sideInfo_.load(); }
  std::shared_ptr<Room> room();

  bool startPlayer(int index, const std::string& path, bool repeat);
  bool stopPlayer(int index);
  bool pausePlayer(int index);
  bool resumePlayer(int index);

 private:
  using Clock = std::chrono::steady_clock;
  void captureTick();
  void audioTick();
  void reportLevels(const std::string& published);
  void playerEvent(int index, void (ZEGO::MEDIAPLAYER::IZegoMediaPlayerEventCallback::*event)());

  Callbacks& callbacks_;
  const MediaSettings& settings_;
  const uint32_t ownUid_;
  std::atomic<bool> preview_{false};
  std::atomic<bool> monitoring_{false};
  std::atomic<bool> sideInfo_{false};
  std::mutex mutex_;
  std::shared_ptr<Room> room_;
  MediaPlayers players_;
  // The camera clock's state.
  uint32_t frameNumber_ = 0;
  // The microphone clock's state.
  rtcsim::ToneGenerator tone_{440, 44100, 1};
  int capturePeak_ = 0;
  Clock::time_point lastLevels_;

  rtcsim::EventThread events_;
  rtcsim::PeriodicThread camera_;
  rtcsim::PeriodicThread microphone_;
};

}  // namespace zegoliveroom
