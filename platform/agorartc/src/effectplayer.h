#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace agorartc {

// Sound effects: each plays for its file's play time, loopCount + 1 times (-1: until stopped), and
// then counts as finished, after the file's play time (rtcsim::soundFilePlayTime).
class EffectPlayer {
 public:
  using Clock = std::chrono::steady_clock;

  // 0, or a negative error when the file cannot be read.
  int play(int soundId, const std::string& path, int loopCount, Clock::time_point now);
  bool stop(int soundId);
  void stopAll();
  bool pause(int soundId, Clock::time_point now);
  void pauseAll(Clock::time_point now);
  bool resume(int soundId, Clock::time_point now);
  void resumeAll(Clock::time_point now);
  // The effects whose play time is over, taken out.
  std::vector<int> takeFinished(Clock::time_point now);

  static std::chrono::milliseconds playTime(const std::string& path, bool& readable);

 private:
  struct Effect {
    Clock::time_point endsAt;
    std::chrono::milliseconds remaining{0};  // while paused
    bool paused = false;
    bool endless = false;
  };
  std::mutex mutex_;
  std::map<int, Effect> effects_;
};

}  // namespace agorartc
