/*
 * Bridges one simulator session to the SDK's callbacks. ChannelLink is the session's listener: it
 * turns connection, user, quality, message and error events into calls on the handler slot. It
 * counts received and sent bytes for stats() and feeds video packets to per-user decoders. Each
 * decoded picture goes to the engine's video observer as a VideoFrame. Remote errors and device
 * events pass on only from the main link, and the engine's log gets joins and refusals.
 */
#include "channellink.h"

#include "engine.h"

#include "rtcsim/tone.h"

namespace agorartc {

using agora::rtc::IRtcEngineEventHandler;

// The planes point into the picture's vectors without copying. The const_cast is there only
// because VideoFrame holds non-const pointers. Type, rotation and avsync_type keep their zero
// defaults.
agora::media::VideoFrame videoFrameOf(const rtcsim::I420Frame& frame) {
  agora::media::VideoFrame out;
  out.width = frame.width;
  out.height = frame.height;
  out.yStride = frame.yStride;
  out.uStride = frame.uStride;
  out.vStride = frame.vStride;
  out.yBuffer = const_cast<uint8_t*>(frame.y.data());
  out.uBuffer = const_cast<uint8_t*>(frame.u.data());
  out.vBuffer = const_cast<uint8_t*>(frame.v.data());
  out.renderTimeMs = frame.renderTimeMs;
  return out;
}

// The decoder callback ignores its last two arguments. The session only gets *this as listener
// here; nothing runs before start().
ChannelLink::ChannelLink(Engine& engine, rtcsim::ObserverSlot<IRtcEngineEventHandler>& handler, rtcsim::SessionConfig config,
                         bool main)
    : engine_(engine),
      handler_(handler),
      main_(main),
      startedAt_(std::chrono::steady_clock::now()),
      decoders_([this](uint32_t uid, const rtcsim::I420Frame& frame, uint8_t, uint32_t) { decoded(uid, frame); }),
      session_(std::move(config), *this) {}

ChannelLink::~ChannelLink() { close(); }

void ChannelLink::start() { session_.start(); }

// The session closes first, since its onVideo pushes into decoders_; then every decode thread is
// stopped.
void ChannelLink::close() {
  session_.close();
  decoders_.stopAll();
}

int ChannelLink::elapsedMs() const {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startedAt_).count());
}

// Duration counts from the first join. Example: joined at 2000 ms, now 12000 ms, 250000 bytes sent
// gives 10 s and 250000 * 8 / 1000 / 10 = 200 kbit/s. Before any join everything but the byte
// counts stays 0, and rates are capped at 65535.
agora::rtc::RtcStats ChannelLink::stats() const {
  agora::rtc::RtcStats stats;
  const int64_t joinedAt = joinedAtMs_.load();
  const double seconds = joinedAt < 0 ? 0.0 : (elapsedMs() - joinedAt) / 1000.0;
  stats.duration = static_cast<unsigned int>(seconds);
  stats.txBytes = static_cast<unsigned int>(txBytes_.load());
  stats.rxBytes = static_cast<unsigned int>(rxBytes_.load());
  if (seconds > 0) {
    stats.txKBitRate = static_cast<unsigned short>(std::min(65535.0, txBytes_.load() * 8 / 1000.0 / seconds));
    stats.rxKBitRate = static_cast<unsigned short>(std::min(65535.0, rxBytes_.load() * 8 / 1000.0 / seconds));
  }
  return stats;
}

void ChannelLink::onConnectionState(int state, int reason) {
  handler_.call([&](IRtcEngineEventHandler* handler) { handler->onConnectionStateChanged(state, reason); });
}

void ChannelLink::onJoined(const std::string& channel, uint32_t uid, int elapsedMs, bool rejoined) {
  // A rejoin keeps the first join time, so stats().duration is not reset by reconnects.
  if (!rejoined) joinedAtMs_ = this->elapsedMs();
  engine_.log().write(main_ ? "onJoinChannelSuccess" : "onJoinSubChannelSuccess",
                      "channel=" + channel + " uid=" + std::to_string(uid) + (rejoined ? " rejoined" : ""));
  handler_.call([&](IRtcEngineEventHandler* handler) {
    if (rejoined) {
      handler->onRejoinChannelSuccess(channel.c_str(), uid, elapsedMs);
    } else {
      handler->onJoinChannelSuccess(channel.c_str(), uid, elapsedMs);
    }
  });
}

// "banned" gives onConnectionBanned then kErrBanned; "token" gives kErrInvalidToken; any other
// reason gives kErrJoinRejected. Codes are passed positive.
void ChannelLink::onRefused(const std::string& reason, const std::string& message) {
  engine_.log().write("onRefused", reason + " " + message);
  const bool banned = reason == "banned";
  handler_.call([&](IRtcEngineEventHandler* handler) {
    if (banned) handler->onConnectionBanned();
    handler->onError(banned ? agora::rtc::kErrBanned
                            : reason == "token" ? agora::rtc::kErrInvalidToken : agora::rtc::kErrJoinRejected,
                     message.c_str());
  });
}

void ChannelLink::onConnectionInterrupted() {
  handler_.call([](IRtcEngineEventHandler* handler) { handler->onConnectionInterrupted(); });
}

void ChannelLink::onConnectionLost() {
  handler_.call([](IRtcEngineEventHandler* handler) { handler->onConnectionLost(); });
}

// The session's elapsed value is ignored; handlers get the time since this link was built.
void ChannelLink::onUserJoined(uint32_t uid, int) {
  const int elapsed = elapsedMs();
  handler_.call([&](IRtcEngineEventHandler* handler) { handler->onUserJoined(uid, elapsed); });
}

// Erasing the uid from firstDecoded_ makes a user who comes back report onFirstRemoteVideoDecoded
// again.
void ChannelLink::onUserOffline(uint32_t uid, int reason) {
  decoders_.remove(uid);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    firstDecoded_.erase(uid);
  }
  engine_.forgetRemote(uid);
  handler_.call([&](IRtcEngineEventHandler* handler) { handler->onUserOffline(uid, reason); });
}

// The local user's own report is passed as uid 0 and also as onLocalNetworkQuality with the send
// quality.
void ChannelLink::onNetworkQuality(uint32_t uid, int tx, int rx) {
  const bool own = uid == session_.uid();
  handler_.call([&](IRtcEngineEventHandler* handler) {
    if (own) handler->onLocalNetworkQuality(tx);
    handler->onNetworkQuality(own ? 0 : uid, tx, rx);
  });
}

void ChannelLink::onVideo(uint32_t uid, const rtcsim::VideoPacket& packet) {
  // Counts the size packedI420Size gives for the picture's dimensions, not a packet length.
  rxBytes_ += rtcsim::packedI420Size(packet.width, packet.height);
  decoders_.push(uid, packet);
}

// Two bytes per 16-bit sample; audio only updates the engine's level for the uid, with no handler
// call.
void ChannelLink::onAudio(uint32_t uid, const rtcsim::AudioPacket& packet) {
  const std::vector<int16_t> samples = packet.samples();
  rxBytes_ += samples.size() * 2;
  engine_.noteRemoteLevel(uid, rtcsim::pcmLevel(samples.data(), samples.size()));
}

void ChannelLink::onStreamMessage(uint32_t uid, uint32_t streamId, const std::string& payload) {
  rxBytes_ += payload.size();
  handler_.call([&](IRtcEngineEventHandler* handler) {
    handler->onStreamMessage(uid, static_cast<int>(streamId), payload.data(), payload.size());
  });
}

void ChannelLink::onStreamMessageError(uint32_t uid, uint32_t streamId, int missed, int cached) {
  handler_.call([&](IRtcEngineEventHandler* handler) {
    handler->onStreamMessageError(uid, static_cast<int>(streamId), agora::rtc::kErrFailed, missed, cached);
  });
}

void ChannelLink::onRemoteError(int code, const std::string& message) {
  if (!main_) return;  // the relay tells every connection; the engine reports once
  engine_.log().write("onError", std::to_string(code) + " " + message);
  handler_.call([&](IRtcEngineEventHandler* handler) { handler->onError(code, message.c_str()); });
}

void ChannelLink::onDeviceEvent(const std::string& kind, const std::string& id, const std::string& event) {
  if (main_) engine_.deviceEvent(kind, id, event);
}

// Decode threads of different users run at once, so the first-picture check is under mutex_. The
// handler call happens after the lock is released.
void ChannelLink::decoded(uint32_t uid, const rtcsim::I420Frame& frame) {
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    first = firstDecoded_.insert(uid).second;
  }
  if (first) {
    const int elapsed = elapsedMs();
    handler_.call([&](IRtcEngineEventHandler* handler) {
      handler->onFirstRemoteVideoDecoded(uid, frame.width, frame.height, elapsed);
    });
  }
  engine_.videoObserver().call([&](agora::media::IVideoFrameObserver* observer) {
    agora::media::VideoFrame out = videoFrameOf(frame);
    observer->onRenderVideoFrame(uid, out);
  });
}

}  // namespace agorartc
