/*
 * Connects the simulator's session to the live-room callbacks. Members arrive and leave through
 * onUserJoined and onUserOffline and are reported as stream updates. play accepts only a current
 * member's stream, and only played uids get decoded pictures, sound levels and side information.
 * One mutex guards the member, played and level sets and the published id, and each callback here
 * is made after that lock is released. Play and publish states go through the event thread, off
 * the caller's thread.
 */
#include "room.h"

#include "argbpicture.h"

#include "rtcsim/tone.h"

#include <algorithm>
#include <cstring>

namespace zegoliveroom {

using namespace ZEGO::LIVEROOM;

namespace {
// The data stream that carries a room's side information (as the relay's played participants send it).
constexpr uint32_t kSideInfoStream = 0;

// Takes the config by value and returns the copy with ordered data turned off; used while building
// session_, whatever the caller asked for.
rtcsim::SessionConfig unordered(rtcsim::SessionConfig config) {
  config.orderedData = false;  // side information is as unreliable as the network
  return config;
}

}  // namespace

bool uidOfStreamId(const std::string& streamId, uint32_t& uid) {
  // At most ten digits, so the 64-bit value below cannot overflow: 9999999999 is the largest. An
  // id such as 99999999999 fails here on its length.
  if (streamId.empty() || streamId.size() > 10) return false;
  uint64_t value = 0;
  for (char c : streamId) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  // Zero and anything above 4294967295, for example 4294967296, name no uid.
  if (value == 0 || value > 0xffffffffULL) return false;
  uid = static_cast<uint32_t>(value);
  return true;
}

// roomId_ copies config.channel before session_ moves config, which holds because roomId_ is
// declared earlier. session_ is declared last, so the decoders and the event thread exist before
// the session can call this listener.
Room::Room(Callbacks& callbacks, rtcsim::SessionConfig config)
    : callbacks_(callbacks),
      roomId_(config.channel),
      decoders_([this](uint32_t uid, const rtcsim::I420Frame& frame, uint8_t, uint32_t) {
        // Checked again for each picture, so a frame decoded after stopPlaying or onUserOffline is
        // dropped instead of rendered.
        if (playing(uid)) renderExternally(callbacks_, std::to_string(uid), frame);
      }),
      session_(unordered(std::move(config)), *this) {}

Room::~Room() { close(); }

void Room::start() { session_.start(); }

void Room::close() {
  // The session is closed first, so no new packets or events feed the decoders or the event thread
  // while those are being stopped.
  session_.close();
  decoders_.stopAll();
  events_.stop();
}

bool Room::playing(uint32_t uid) {
  std::lock_guard<std::mutex> lock(mutex_);
  return playing_.count(uid) > 0;
}

std::string Room::published() {
  std::lock_guard<std::mutex> lock(mutex_);
  return published_;
}

bool Room::sendVideo(int width, int height, uint32_t frameNumber, const uint8_t* packed) {
  // Wall-clock milliseconds since the epoch become the frame's timestamp. Pictures always go out
  // on video stream 0.
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return session_.sendVideo(0, width, height, frameNumber, static_cast<uint64_t>(now.count()), packed);
}

bool Room::sendAudio(int sampleRate, int channels, const int16_t* samples, int samplesPerChannel) {
  return session_.sendAudio(sampleRate, channels, samples, samplesPerChannel);
}

bool Room::sendSideInfo(const unsigned char* data, size_t length) {
  return session_.sendData(kSideInfoStream, data, length);
}

std::vector<std::pair<std::string, int>> Room::takeLevels() {
  std::vector<std::pair<std::string, int>> levels;
  std::lock_guard<std::mutex> lock(mutex_);
  // Every played uid gets an entry, even without audio: playing 9 and 12 with only 9 heard at 80
  // gives 9=80 and 12=0. Clearing levels_ afterwards starts the next cycle from nothing.
  for (uint32_t uid : playing_) {
    auto it = levels_.find(uid);
    levels.emplace_back(std::to_string(uid), it == levels_.end() ? 0 : it->second);
  }
  levels_.clear();
  return levels;
}

void Room::publish(const std::string& streamId) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored before the state event is posted, so published() already returns the id when the
    // publish state is reported.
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
  // Non-numeric ids and uids not in the room are not refused here; they still get a state,
  // kStateStreamNotFound, through the event thread.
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
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (playing_.erase(uid) == 0) return false;
    levels_.erase(uid);
  }
  // Called after the lock is released, because the decoder's picture lambda itself takes mutex_
  // through playing().
  decoders_.remove(uid);
  return true;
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
  // OnReconnect comes only after a rejoin or a lost connection; the first join reports nothing.
  // Clearing lost_ means one loss gives one reconnect.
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
    // A uid that is already known is not reported a second time.
    if (!members_.insert(uid).second) return;
  }
  streamUpdated(StreamAdded, uid);
}

void Room::onUserOffline(uint32_t uid, int) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Unknown uids are ignored. A leaving member is also dropped from the played set and the
    // levels, so stopPlaying on its id now returns false.
    if (members_.erase(uid) == 0) return;
    playing_.erase(uid);
    levels_.erase(uid);
  }
  decoders_.remove(uid);
  streamUpdated(StreamDeleted, uid);
}

void Room::onVideo(uint32_t uid, const rtcsim::VideoPacket& packet) {
  // Only video stream 0 of a played member is decoded.
  if (packet.stream == 0 && playing(uid)) decoders_.push(uid, packet);
}

void Room::onAudio(uint32_t uid, const rtcsim::AudioPacket& packet) {
  // The level is computed before the lock to keep the lock short; audio from unplayed uids is
  // measured and then discarded.
  const std::vector<int16_t> samples = packet.samples();
  const int level = rtcsim::pcmLevel(samples.data(), samples.size());
  std::lock_guard<std::mutex> lock(mutex_);
  if (!playing_.count(uid)) return;
  int& kept = levels_[uid];
  // Keeps the loudest block since takeLevels last emptied the map.
  kept = std::max(kept, level);
}

void Room::onStreamMessage(uint32_t uid, uint32_t streamId, const std::string& payload) {
  if (streamId != kSideInfoStream || !playing(uid)) return;
  std::string buffer(4, '\0');
  const uint32_t type = ZEGO::MEDIASIDEINFO::kSideInfoTypeCustom;
  // The type goes in front, most significant byte first, and the payload follows unchanged.
  for (int i = 0; i < 4; ++i) buffer[i] = static_cast<char>((type >> (24 - 8 * i)) & 0xFF);
  buffer += payload;
  const std::string id = std::to_string(uid);
  callbacks_.mediaSide.call([&](ZEGO::MEDIASIDEINFO::IZegoMediaSideCallback* callback) {
    callback->OnRecvMediaSideInfo(id.c_str(), reinterpret_cast<const unsigned char*>(buffer.data()),
                                  static_cast<int>(buffer.size()));
  });
}

void Room::streamUpdated(ZegoStreamUpdateType type, uint32_t uid) {
  ZegoStreamInfo stream;
  const std::string id = std::to_string(uid);
  // The uid's decimal text serves as both user id and stream id, the form uidOfStreamId reads
  // back.
  std::strncpy(stream.szUserId, id.c_str(), kZegoTextSize - 1);
  std::strncpy(stream.szStreamId, id.c_str(), kZegoTextSize - 1);
  callbacks_.room.call(
      [&](IRoomCallback* callback) { callback->OnStreamUpdated(type, &stream, 1, roomId_.c_str()); });
}

}  // namespace zegoliveroom
