#pragma once

#include "callbacks.h"

#include "rtcsim/eventthread.h"
#include "rtcsim/session.h"
#include "rtcsim/videodecoders.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zegoliveroom {

// One logged-in room over the simulator's session: the room's streams (one per member, its uid in
// decimal), the streams played and the one published. Room events and side information come on the
// session's network thread, pictures of played streams on one decode thread per stream, play and publish
// states on the room's event thread.
class Room final : public rtcsim::SessionListener {
 public:
  Room(Callbacks& callbacks, rtcsim::SessionConfig config);
  ~Room() override;

  void start();
  // No call of the room's threads runs after it returns.
  void close();

  void publish(const std::string& streamId);
  void stopPublishing();
  void play(const std::string& streamId);
  bool stopPlaying(const std::string& streamId);

  // --- For the session's clocks (any thread).
  uint32_t uid() const { return session_.uid(); }
  // "" while not publishing.
  std::string published();
  bool sendVideo(int width, int height, uint32_t frameNumber, const uint8_t* packed);
  bool sendAudio(int sampleRate, int channels, const int16_t* samples, int samplesPerChannel);
  bool sendSideInfo(const unsigned char* data, size_t length);
  // The loudest block (0..255) heard of every played stream since the last call, 0 when none came.
  std::vector<std::pair<std::string, int>> takeLevels();

  // rtcsim::SessionListener
  void onConnectionInterrupted() override;
  void onJoined(const std::string& channel, uint32_t uid, int elapsedMs, bool rejoined) override;
  void onConnectionLost() override;
  void onUserJoined(uint32_t uid, int elapsedMs) override;
  void onUserOffline(uint32_t uid, int reason) override;
  void onVideo(uint32_t uid, const rtcsim::VideoPacket& packet) override;
  void onAudio(uint32_t uid, const rtcsim::AudioPacket& packet) override;
  void onStreamMessage(uint32_t uid, uint32_t streamId, const std::string& payload) override;

 private:
  void streamUpdated(ZEGO::LIVEROOM::ZegoStreamUpdateType type, uint32_t uid);
  bool playing(uint32_t uid);

  Callbacks& callbacks_;
  const std::string roomId_;
  std::mutex mutex_;
  std::set<uint32_t> members_;
  std::set<uint32_t> playing_;
  std::map<uint32_t, int> levels_;
  std::string published_;
  bool lost_ = false;
  rtcsim::EventThread events_;
  rtcsim::VideoDecoders decoders_;
  rtcsim::Session session_;
};

// A stream id names a uid when it is a decimal number in 1..2^32-1 and nothing else.
bool uidOfStreamId(const std::string& streamId, uint32_t& uid);

}  // namespace zegoliveroom
