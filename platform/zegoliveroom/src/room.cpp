#include "room.h"

#include <cstring>

namespace zegoliveroom {

using namespace ZEGO::LIVEROOM;

bool uidOfStreamId(const std::string& streamId, uint32_t& uid) {
  if (streamId.empty() || streamId.size() > 10) return false;
  uint64_t value = 0;
  for (char c : streamId) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value == 0 || value > 0xffffffffULL) return false;
  uid = static_cast<uint32_t>(value);
  return true;
}

Room::Room(Callbacks& callbacks, rtcsim::SessionConfig config)
    : callbacks_(callbacks), roomId_(config.channel), session_(std::move(config), *this) {}

Room::~Room() { close(); }

void Room::start() { session_.start(); }

void Room::close() {
  session_.close();
  events_.stop();
}

void Room::publish(const std::string& streamId) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    published_ = streamId;
  }
  events_.post([this, streamId] {
    ZegoPublishingStreamInfo info;
    callbacks_.publisher.call(
        [&](ILivePublisherCallback* callback) { callback->OnPublishStateUpdate(kStateOk, streamId.c_str(), info); });
  });
}

void Room::stopPublishing() {
  std::lock_guard<std::mutex> lock(mutex_);
  published_.clear();
}

void Room::play(const std::string& streamId) {
  uint32_t uid = 0;
  bool known = false;
  if (uidOfStreamId(streamId, uid)) {
    std::lock_guard<std::mutex> lock(mutex_);
    known = members_.count(uid) > 0;
    if (known) playing_.insert(uid);
  }
  const int state = known ? kStateOk : kStateStreamNotFound;
  events_.post([this, state, streamId] {
    callbacks_.player.call([&](ILivePlayerCallback* callback) { callback->OnPlayStateUpdate(state, streamId.c_str()); });
  });
}

bool Room::stopPlaying(const std::string& streamId) {
  uint32_t uid = 0;
  if (!uidOfStreamId(streamId, uid)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return playing_.erase(uid) > 0;
}

void Room::onConnectionInterrupted() {
  callbacks_.room.call([&](IRoomCallback* callback) { callback->OnTempBroken(0, roomId_.c_str()); });
}

void Room::onJoined(const std::string&, uint32_t, int, bool rejoined) {
  bool wasLost = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wasLost = lost_;
    lost_ = false;
  }
  if (rejoined || wasLost) {
    callbacks_.room.call([&](IRoomCallback* callback) { callback->OnReconnect(0, roomId_.c_str()); });
  }
}

void Room::onConnectionLost() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lost_ = true;
  }
  callbacks_.room.call([&](IRoomCallback* callback) { callback->OnDisconnect(kStateNotLoggedIn, roomId_.c_str()); });
}

void Room::onUserJoined(uint32_t uid, int) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!members_.insert(uid).second) return;
  }
  streamUpdated(StreamAdded, uid);
}

void Room::onUserOffline(uint32_t uid, int) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (members_.erase(uid) == 0) return;
    playing_.erase(uid);
  }
  streamUpdated(StreamDeleted, uid);
}

void Room::streamUpdated(ZegoStreamUpdateType type, uint32_t uid) {
  ZegoStreamInfo stream;
  const std::string id = std::to_string(uid);
  std::strncpy(stream.szUserId, id.c_str(), kZegoTextSize - 1);
  std::strncpy(stream.szStreamId, id.c_str(), kZegoTextSize - 1);
  callbacks_.room.call(
      [&](IRoomCallback* callback) { callback->OnStreamUpdated(type, &stream, 1, roomId_.c_str()); });
}

}  // namespace zegoliveroom
