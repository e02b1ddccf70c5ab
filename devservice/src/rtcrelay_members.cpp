// What the relay tells a channel's members (joins, departures, network quality on its clock) and the
// scripts that reach every joined connection.

#include "rtcrelayparts.h"
#include "wiretext.h"

#include <sstream>

namespace devservice {

// ticker_ runs this every 50 ms. Receivers of a released hold are chosen now, not when it was
// held. Quality goes out every kQualityPeriod / 50 ms = 40 ticks (ticks 0, 40, 80 and so on).
// Everything is sent after mutex_ is released.
void RtcRelay::Impl::onTick(uint64_t tick) {
  std::vector<std::pair<std::vector<std::shared_ptr<Peer>>, Bytes>> released;
  std::vector<std::pair<std::shared_ptr<Peer>, std::string>> qualities;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = Clock::now();
    for (auto& [name, state] : dataStates_) {
      if (!state.held || now - state.heldAt < kHoldLimit) continue;
      // There is no sender connection and stream is 0, so only membership and the sender's uid
      // filter receivers.
      released.emplace_back(receiversOf(state.key, state.sender, nullptr, rtcsim::MediaKind::Data, 0), state.held);
      state.held.reset();
    }
    if (tick % (kQualityPeriod / std::chrono::milliseconds(50)) == 0) qualities = qualityMessages();
  }
  for (const auto& [peers, bytes] : released) deliver(peers, bytes, false);
  for (const auto& [peer, text] : qualities) peer->sendText(text);
}

// Reads quality_, so the caller holds mutex_. A uid with no set quality reports tx and rx as 1.
std::string RtcRelay::Impl::qualityText(uint32_t uid) const {
  Poco::JSON::Object message;
  message.set("type", "quality");
  message.set("uid", uid);
  const auto it = quality_.find(uid);
  message.set("tx", it == quality_.end() ? 1 : it->second.first);
  message.set("rx", it == quality_.end() ? 1 : it->second.second);
  return compactJson(message);
}

// Each joined connection gets one message per member of its channel, its own uid and played
// participants included. Example: two connections and one participant in a channel gives three
// members each, six messages. only keeps just that uid's messages.
std::vector<std::pair<std::shared_ptr<Peer>, std::string>> RtcRelay::Impl::qualityMessages(std::optional<uint32_t> only) {
  std::vector<std::pair<std::shared_ptr<Peer>, std::string>> out;
  for (const auto& peer : peers_) {
    if (!peer->joined) continue;
    for (uint32_t uid : membersOf(peer->key)) {
      if (!only || *only == uid) out.emplace_back(peer, qualityText(uid));
    }
  }
  return out;
}

// Reads peers_ and played_ without locking, so the caller holds mutex_. A uid that is both
// connected and played appears once.
std::set<uint32_t> RtcRelay::Impl::membersOf(const std::string& key) const {
  std::set<uint32_t> uids;
  for (const auto& peer : peers_) {
    if (peer->joined && peer->key == key) uids.insert(peer->uid);
  }
  for (const auto& [name, played] : played_) {
    if (played->key == key) uids.insert(played->setup.uid);
  }
  return uids;
}

// Takes mutex_ itself, so callers must not hold it. Sending happens after the lock is released.
void RtcRelay::Impl::tellMembers(const std::string& key, uint32_t except, const std::string& text, const Peer* skip) {
  std::vector<std::shared_ptr<Peer>> peers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& peer : peers_) {
      if (peer->joined && peer->key == key && peer->uid != except && peer.get() != skip) peers.push_back(peer);
    }
  }
  for (const auto& peer : peers) peer->sendText(text);
}

std::string RtcRelay::Impl::userJoinedText(uint32_t uid, int elapsed) {
  Poco::JSON::Object message;
  message.set("type", "userJoined");
  message.set("uid", uid);
  message.set("elapsed", elapsed);
  return compactJson(message);
}

std::string RtcRelay::Impl::userOfflineText(uint32_t uid, int reason) {
  Poco::JSON::Object message;
  message.set("type", "userOffline");
  message.set("uid", uid);
  message.set("reason", reason);
  return compactJson(message);
}

// Wakes every waiter on changed_ after recording the departure.
void RtcRelay::Impl::depart(const std::string& what) {
  std::lock_guard<std::mutex> lock(mutex_);
  departures_.push_back(what);
  changed_.notify_all();
}

// Returns how many joined connections were given the text; thenClose is passed on to each.
size_t RtcRelay::Impl::toJoined(const std::string& text, std::optional<uint32_t> uid, bool thenClose) {
  std::vector<std::shared_ptr<Peer>> peers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& peer : peers_) {
      if (peer->joined && (!uid || peer->uid == *uid)) peers.push_back(peer);
    }
  }
  for (const auto& peer : peers) peer->sendText(text, thenClose);
  return peers.size();
}

// Without a uid every connection is taken, joined or not; with one, only joined connections of
// that uid. Each gets the drop flag, then its socket is shut down both ways. The count of
// connections is returned.
size_t RtcRelay::Impl::dropConnections(std::optional<uint32_t> uid) {
  std::vector<std::shared_ptr<Peer>> peers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& peer : peers_) {
      if (!uid || (peer->joined && peer->uid == *uid)) peers.push_back(peer);
    }
  }
  for (const auto& peer : peers) {
    peer->drop = true;
    std::lock_guard<std::mutex> lock(peer->mutex);
    // socket is read under the peer's own mutex; a peer without one gets only the flag.
    if (peer->socket) ::shutdown(peer->socket->impl()->sockfd(), SHUT_RDWR);
  }
  return peers.size();
}

}  // namespace devservice
