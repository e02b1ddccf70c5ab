/*
 * Keeps a clock for each media player slot. start reads a file's play time and sets when it ends.
 * pause saves the time left, and resume sets a new end from it. takeEnded is polled with the
 * current time: it clears finished players and returns their indexes, while repeating players move
 * their end forward. One mutex guards all slots, and every call takes the time from its caller.
 */
#include "mediaplayers.h"

#include "rtcsim/playtime.h"

namespace zegoliveroom {

bool MediaPlayers::start(int index, const std::string& path, bool repeat, Clock::time_point now) {
  if (!valid(index)) return false;
  bool readable = false;
  // Read before taking the lock, so file access never holds up the other calls.
  const auto playTime = rtcsim::soundFilePlayTime(path, readable);
  std::lock_guard<std::mutex> lock(mutex_);
  Player& player = players_[index];
  // Cleared even when the file is unreadable, so a failed start still stops whatever the slot was
  // playing.
  player = Player{};
  if (!readable) return false;
  player.active = true;
  player.repeat = repeat;
  player.playTime = playTime;
  player.endsAt = now + playTime;
  return true;
}

bool MediaPlayers::stop(int index) {
  if (!valid(index)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  const bool was = players_[index].active;
  players_[index] = Player{};
  return was;
}

bool MediaPlayers::pause(int index, Clock::time_point now) {
  if (!valid(index)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  Player& player = players_[index];
  if (!player.active || player.paused) return false;
  player.paused = true;
  player.remaining = std::chrono::duration_cast<std::chrono::milliseconds>(player.endsAt - now);
  return true;
}

bool MediaPlayers::resume(int index, Clock::time_point now) {
  if (!valid(index)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  Player& player = players_[index];
  if (!player.active || !player.paused) return false;
  player.paused = false;
  player.endsAt = now + player.remaining;
  return true;
}

std::vector<int> MediaPlayers::takeEnded(Clock::time_point now) {
  std::vector<int> ended;
  std::lock_guard<std::mutex> lock(mutex_);
  for (int index = 0; index < ZEGO::MEDIAPLAYER::kPlayerCount; ++index) {
    Player& player = players_[index];
    if (!player.active || player.paused || player.endsAt > now) continue;
    if (player.repeat && player.playTime.count() > 0) {
      while (player.endsAt <= now) player.endsAt += player.playTime;
      continue;
    }
    player = Player{};
    ended.push_back(index);
  }
  return ended;
}

}  // namespace zegoliveroom
