#include "effectplayer.h"

#include <cstdint>
#include <cstring>
#include <fstream>

namespace agorartc {

namespace {

uint32_t little32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

std::chrono::milliseconds EffectPlayer::playTime(const std::string& path, bool& readable) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  readable = file.is_open() && !path.empty();
  if (!readable) return std::chrono::milliseconds(0);
  const auto size = static_cast<uint64_t>(file.tellg());
  file.seekg(0);
  unsigned char header[12];
  if (size >= 12 && file.read(reinterpret_cast<char*>(header), 12) && std::memcmp(header, "RIFF", 4) == 0 &&
      std::memcmp(header + 8, "WAVE", 4) == 0) {
    uint32_t byteRate = 0;
    unsigned char chunk[8];
    while (file.read(reinterpret_cast<char*>(chunk), 8)) {
      const uint32_t length = little32(chunk + 4);
      if (std::memcmp(chunk, "fmt ", 4) == 0 && length >= 16) {
        unsigned char format[16];
        if (!file.read(reinterpret_cast<char*>(format), 16)) break;
        byteRate = little32(format + 8);
        file.seekg(length - 16 + (length & 1), std::ios::cur);
      } else if (std::memcmp(chunk, "data", 4) == 0) {
        if (byteRate == 0) break;
        return std::chrono::milliseconds(static_cast<int64_t>(uint64_t(length) * 1000 / byteRate));
      } else {
        file.seekg(length + (length & 1), std::ios::cur);
      }
    }
  }
  return std::chrono::milliseconds(static_cast<int64_t>(size * 8 / 128));  // bits / (128 bit per ms)
}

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

bool EffectPlayer::pause(int soundId, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = effects_.find(soundId);
  if (it == effects_.end() || it->second.paused) return false;
  it->second.paused = true;
  it->second.remaining = std::chrono::duration_cast<std::chrono::milliseconds>(it->second.endsAt - now);
  return true;
}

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
