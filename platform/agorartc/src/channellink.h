#pragma once

#include "agorartc/mediaengine.h"
#include "agorartc/rtcengine.h"
#include "rtcsim/observerslot.h"

#include "rtcsim/session.h"
#include "rtcsim/videodecoders.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>

namespace agorartc {

class Engine;

// The SDK's view of a simulator picture: the planes are borrowed, valid while the picture lives.
agora::media::VideoFrame videoFrameOf(const rtcsim::I420Frame& frame);

// One channel connection of an engine (the main channel or the sub-channel): the simulator's session,
// whose network thread reports to the link's handler, and the decode threads of its remote users, which
// hand their pictures to the engine's video observer.
class ChannelLink final : public rtcsim::SessionListener {
 public:
  ChannelLink(Engine& engine, rtcsim::ObserverSlot<agora::rtc::IRtcEngineEventHandler>& handler, rtcsim::SessionConfig config,
              bool main);
  ~ChannelLink() override;

  void start();
  // Leaves; no call of the link's threads runs after it returns.
  void close();
  rtcsim::Session& session() { return session_; }
  agora::rtc::RtcStats stats() const;
  void countSent(size_t bytes) { txBytes_ += bytes; }

  // rtcsim::SessionListener
  void onConnectionState(int state, int reason) override;
  void onJoined(const std::string& channel, uint32_t uid, int elapsedMs, bool rejoined) override;
  void onRefused(const std::string& reason, const std::string& message) override;
  void onConnectionInterrupted() override;
  void onConnectionLost() override;
  void onUserJoined(uint32_t uid, int elapsedMs) override;
  void onUserOffline(uint32_t uid, int reason) override;
  void onNetworkQuality(uint32_t uid, int tx, int rx) override;
  void onVideo(uint32_t uid, const rtcsim::VideoPacket& packet) override;
  void onAudio(uint32_t uid, const rtcsim::AudioPacket& packet) override;
  void onStreamMessage(uint32_t uid, uint32_t streamId, const std::string& payload) override;
  void onStreamMessageError(uint32_t uid, uint32_t streamId, int missed, int cached) override;
  void onRemoteError(int code, const std::string& message) override;
  void onDeviceEvent(const std::string& kind, const std::string& id, const std::string& event) override;

 private:
  void decoded(uint32_t uid, const rtcsim::I420Frame& frame);
  int elapsedMs() const;

  Engine& engine_;
  rtcsim::ObserverSlot<agora::rtc::IRtcEngineEventHandler>& handler_;
  const bool main_;
  const std::chrono::steady_clock::time_point startedAt_;
  std::atomic<int64_t> joinedAtMs_{-1};
  std::atomic<uint64_t> txBytes_{0};
  std::atomic<uint64_t> rxBytes_{0};
  std::mutex mutex_;
  std::set<uint32_t> firstDecoded_;
  rtcsim::VideoDecoders decoders_;
  rtcsim::Session session_;
};

}  // namespace agorartc
