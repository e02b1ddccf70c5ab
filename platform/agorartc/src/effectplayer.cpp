/*
 * Tracks sound effects by time alone. Each effect stores when it ends, from the file's play time
 * and loop count. Pausing saves the time left, resuming moves the end forward by it, and
 * takeFinished hands back and drops the effects whose end has passed. Every method takes mutex_
 * and works from the caller's now.
 */
#include "effectplayer.h"

#include "rtcsim/playtime.h"

namespace agorartc {

std::chrono::milliseconds EffectPlayer::playTime(const std::string& path, bool& readable) {
  return rtcsim::soundFilePlayTime(path, readable);
}

// A 3 s file with loopCount 2 ends at now + 9 s. A negative count is endless and is never taken as
// finished. An unreadable file gives -2, and a soundId already playing is replaced.
int EffectPlayer::play(int soundId, const std::string& path, int loopCount, Clock::time_point now) {
  bool readable = false;
  const auto once = playTime(path, readable);
  if (!readable) return -2;
  Effect effect;
  effect.endless = loopCount < 0;
  effect.endsAt = now + once * (loopCount < 0 ? 1 : loopCount + 1);
  std::lock_guard<std::mutex> lock(mutex_);
  effects_[soundId] = effect;
  return 0;
}

bool EffectPlayer::stop(int soundId) {
  std::lock_guard<std::mutex> lock(mutex_);
  return effects_.erase(soundId) > 0;
}

void EffectPlayer::stopAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  effects_.clear();
}

// Fails for an unknown or already paused id. The time left may be negative if the end has passed.
bool EffectPlayer::pause(int soundId, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = effects_.find(soundId);
  if (it == effects_.end() || it->second.paused) return false;
  it->second.paused = true;
  it->second.remaining = std::chrono::duration_cast<std::chrono::milliseconds>(it->second.endsAt - now);
  return true;
}

// Ids are copied first because pause locks mutex_ itself, and std::mutex is not recursive; effects
// already paused are skipped.
void EffectPlayer::pauseAll(Clock::time_point now) {
  std::vector<int> ids;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [id, effect] : effects_) ids.push_back(id);
  }
  for (int id : ids) pause(id, now);
}

bool EffectPlayer::resume(int soundId, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = effects_.find(soundId);
  if (it == effects_.end() || !it->second.paused) return false;
  it->second.paused = false;
  it->second.endsAt = now + it->second.remaining;
  return true;
}

void EffectPlayer::resumeAll(Clock::time_point now) {
  std::vector<int> ids;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [id, effect] : effects_) ids.push_back(id);
  }
  for (int id : ids) resume(id, now);
}

// Paused and endless effects are kept. erase returns the next iterator, so removing effects
// mid-loop is valid.
std::vector<int> EffectPlayer::takeFinished(Clock::time_point now) {
  std::vector<int> finished;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = effects_.begin(); it != effects_.end();) {
    if (!it->second.paused && !it->second.endless && it->second.endsAt <= now) {
      finished.push_back(it->first);
      it = effects_.erase(it);
    } else {
      ++it;
    }
  }
  return finished;
}

}  // namespace agorartc
