// The relay's forwarding: who of a channel takes a sender's media, and what of a data message goes out
// under the data mode.

#include "rtcrelayparts.h"

namespace devservice {

std::vector<std::shared_ptr<Peer>> RtcRelay::Impl::receiversOf(const std::string& key, uint32_t sender, const Peer* senderPeer,
                                                               rtcsim::MediaKind kind, uint8_t stream) {
  std::vector<std::shared_ptr<Peer>> out;
  // The map lookup inserts an entry for a sender never seen. The result is true only while that
  // sender's last low picture is under kLowStreamFresh old.
  const bool lowAvailable = Clock::now() - lowSeenAt_[key + "\n" + std::to_string(sender)] < kLowStreamFresh;
  for (const auto& peer : peers_) {
    // Both the sending connection and any connection that has the sender's uid are skipped. Played
    // participants and onTick pass a null senderPeer, so for them only the uid check applies.
    if (!peer->joined || peer->key != key || peer.get() == senderPeer || peer->uid == sender) continue;
    if (kind == rtcsim::MediaKind::Video) {
      if (peer->allVideoMuted || peer->videoMuted.count(sender)) continue;
      const auto choice = peer->streamChoice.find(sender);
      // A receiver gets the low stream (1) only if it chose 1 for this sender and the low stream
      // is fresh. Otherwise it gets stream 0. Example: it chose 1 but the last low picture was 1.5
      // s ago, so wanted is 0, the high pictures pass and the low ones are skipped.
      const int wanted = choice != peer->streamChoice.end() && choice->second == 1 && lowAvailable ? 1 : 0;
      if (stream != wanted) continue;
    } else if (kind == rtcsim::MediaKind::Audio) {
      if (peer->allAudioMuted || peer->audioMuted.count(sender)) continue;
    }
    out.push_back(peer);
  }
  return out;
}

// Each peer's queue takes the bytes as binary media. Only video is counted: a taken picture adds
// to videoOut and a refused one (full queue) to dropped. This runs outside mutex_ and takes only
// statsMutex_.
void RtcRelay::Impl::deliver(const std::vector<std::shared_ptr<Peer>>& peers, const Bytes& bytes, bool video) {
  for (const auto& peer : peers) {
    const bool taken = peer->enqueue(bytes, true, true);
    if (video) {
      std::lock_guard<std::mutex> lock(statsMutex_);
      taken ? ++stats_.videoOut : ++stats_.dropped;
    }
  }
}

// The work under mutex_ is stamping the low stream, applying the data mode and choosing receivers.
// Counting and queuing happen after the lock is released. frames starts as the one packet; the
// data mode may turn it into none, one or two messages.
void RtcRelay::Impl::forwardMedia(const std::string& key, uint32_t sender, const Peer* senderPeer, const rtcsim::MediaPacket& packet,
                                  const Bytes& bytes) {
  std::vector<std::shared_ptr<Peer>> peers;
  std::vector<Bytes> frames{bytes};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The stamp comes before receiversOf, so the first low picture already counts as fresh for its
    // own forwarding.
    if (packet.kind == rtcsim::MediaKind::Video && packet.video.stream == 1) {
      lowSeenAt_[key + "\n" + std::to_string(sender)] = Clock::now();
    }
    if (packet.kind == rtcsim::MediaKind::Data) frames = applyDataMode(key, sender, packet.data.streamId, bytes);
    peers = receiversOf(key, sender, senderPeer, packet.kind, packet.video.stream);
  }
  if (packet.kind == rtcsim::MediaKind::Video) {
    std::lock_guard<std::mutex> lock(statsMutex_);
    ++stats_.videoIn;
  }
  for (const Bytes& frame : frames) deliver(peers, frame, packet.kind == rtcsim::MediaKind::Video);
}

// State is kept per channel, sender and stream id, and count rises with each message. Drop loses
// messages 3, 6, 9 and so on. Reorder holds each even message: for 1, 2, 3 the output is 1, then
// nothing, then 3 followed by 2. A hold that no odd message follows is released by onTick after
// kHoldLimit.
std::vector<Bytes> RtcRelay::Impl::applyDataMode(const std::string& key, uint32_t sender, uint32_t streamId, const Bytes& bytes) {
  DataState& state = dataStates_[key + "\n" + std::to_string(sender) + "\n" + std::to_string(streamId)];
  state.key = key;
  state.sender = sender;
  ++state.count;
  switch (dataMode_) {
    case RtcDataMode::Normal:
      break;
    case RtcDataMode::Drop:
      if (state.count % 3 == 0) return {};
      break;
    case RtcDataMode::Duplicate:
      return {bytes, bytes};
    case RtcDataMode::Reorder:
      if (state.count % 2 == 0) {
        state.held = bytes;
        state.heldAt = Clock::now();
        return {};
      }
      if (state.held) {
        std::vector<Bytes> out{bytes, state.held};
        state.held.reset();
        return out;
      }
      break;
  }
  if (state.held) {  // the mode changed while one waited
    // The older message still goes first.
    std::vector<Bytes> out{state.held, bytes};
    state.held.reset();
    return out;
  }
  return {bytes};
}

}  // namespace devservice
