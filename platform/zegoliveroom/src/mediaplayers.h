#pragma once

#include "zegoliveroom/mediaplayer.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace zegoliveroom {

// The players' clocks: a started file ends after its play time (again and again when repeating), a
// paused one keeps what is left. Only the state; the session reports the events.
class MediaPlayers {
 public:
  using Clock = std::chrono::steady_clock;

  // false when the file cannot be read (the player is then stopped).
  bool start(int index, const std::string& path, bool repeat, Clock::time_point now);
  bool stop(int index);
  bool pause(int index, Clock::time_point now);
  bool resume(int index, Clock::time_point now);
  // The players whose file has ended, now stopped; repeating ones start over instead.
  std::vector<int> takeEnded(Clock::time_point now);

 private:
  struct Player {
    bool active = false;
    bool paused = false;
    bool repeat = false;
    std::chrono::milliseconds playTime{0};
    std::chrono::milliseconds remaining{0};  // while paused
    Clock::time_point endsAt;
  };
  static bool valid(int index) { return index >= 0 && index < ZEGO::MEDIAPLAYER::kPlayerCount; }

  std::mutex mutex_;
  Player players_[ZEGO::MEDIAPLAYER::kPlayerCount];
};

}  // namespace zegoliveroom
