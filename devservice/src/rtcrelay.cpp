// The relay's public face: the scripts and records tests and the program use, over its parts.

#include "rtcrelayparts.h"
#include "wiretext.h"

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include <string>

namespace devservice {

// Lays out a big-endian frame: a 4-byte messageId, a 1-byte messageType, an 8-byte sUid, an 8-byte
// dUid, a 1-byte ackType, eight ASCII '0' characters, msg and a closing NUL. Its size is therefore
// 31 plus msg's length. E.g. messageId 1 starts with the bytes 00 00 00 01, and negative uids keep
// their two's-complement bits.
std::string inBandFrame(int messageId, int messageType, long long sUid, long long dUid, int ackType,
                        const std::string& msg) {
  std::string frame;
  frame.reserve(31 + msg.size());
  auto put = [&frame](uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) frame.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  put(static_cast<uint32_t>(messageId), 4);
  put(static_cast<uint8_t>(messageType), 1);
  put(static_cast<uint64_t>(sUid), 8);
  put(static_cast<uint64_t>(dUid), 8);
  put(static_cast<uint8_t>(ackType), 1);
  frame.append("00000000");
  frame.append(msg);
  frame.push_back('\0');
  return frame;
}

std::string rtcRelayUrl(const Server& server) {
  return "ws://127.0.0.1:" + std::to_string(server.port()) + kRtcRelayPath;
}

// Stops the clocks (the relay's and the played participants'), takes no new connection or participant, and
// marks every connection dropped: its reader ends it at its next look at the flags.
void RtcRelay::Impl::stop() {
  ticker_.stop();
  // Swapping played_ out under the lock lets the participants' clocks be stopped outside it.
  std::map<std::string, std::unique_ptr<Played>> played;
  std::vector<std::shared_ptr<Peer>> peers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    played.swap(played_);
    peers = peers_;
    stopping_ = true;
  }
  for (auto& [name, participant] : played) {
    participant->video.stop();
    participant->audio.stop();
  }
  // Only the flag is set; each reader ends its own connection within one read slice.
  for (const auto& peer : peers) peer->drop = true;
}

RtcRelay::RtcRelay() : impl_(std::make_unique<Impl>()) {}
RtcRelay::~RtcRelay() = default;

void RtcRelay::refuseToken(const std::string& token) {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  impl_->refusedTokens_.insert(token);
}

void RtcRelay::setRequiredToken(const std::string& token) {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  impl_->requiredToken_ = token;
}

// Records the ban for later joins and marks already joined peers of that uid, so their departure
// reports reason 1. It then sends them a banned notice; the count returned is toJoined's.
size_t RtcRelay::ban(uint32_t uid) {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex_);
    impl_->banned_.insert(uid);
    for (const auto& peer : impl_->peers_) {
      if (peer->joined && peer->uid == uid) peer->banned = true;
    }
  }
  return impl_->toJoined(R"({"type":"banned"})", uid, true);
}

// The messages are built under the relay lock but sent after it is released.
void RtcRelay::setNetworkQuality(uint32_t uid, int tx, int rx) {
  std::vector<std::pair<std::shared_ptr<Peer>, std::string>> messages;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex_);
    impl_->quality_[uid] = {tx, rx};
    messages = impl_->qualityMessages(uid);
  }
  for (const auto& [peer, text] : messages) peer->sendText(text);
}

// Both forward to one method; nullopt means every connection.
size_t RtcRelay::dropConnections() { return impl_->dropConnections(std::nullopt); }
size_t RtcRelay::dropConnectionsOf(uint32_t uid) { return impl_->dropConnections(uid); }

void RtcRelay::setDataMode(RtcDataMode mode) {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  impl_->dataMode_ = mode;
}

size_t RtcRelay::sendError(int code, const std::string& message) {
  Poco::JSON::Object error;
  error.set("type", "error");
  error.set("code", code);
  error.set("message", message);
  return impl_->toJoined(compactJson(error));
}

size_t RtcRelay::sendDeviceEvent(const std::string& kind, const std::string& id, const std::string& event) {
  Poco::JSON::Object device;
  device.set("type", "device");
  device.set("kind", kind);
  device.set("id", id);
  device.set("event", event);
  return impl_->toJoined(compactJson(device));
}

bool RtcRelay::addParticipant(const RtcParticipant& participant) { return impl_->addParticipant(participant); }

bool RtcRelay::removeParticipant(const std::string& sdk, const std::string& channel, uint32_t uid) {
  return impl_->removeParticipant(sdk, channel, uid);
}

bool RtcRelay::sendMessage(const std::string& sdk, const std::string& channel, uint32_t uid,
                           const std::string& messageJson) {
  return impl_->sendMessage(sdk, channel, uid, messageJson);
}

std::vector<RtcJoin> RtcRelay::joins() const {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  return impl_->joins_;
}

std::vector<std::string> RtcRelay::departures() const {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  return impl_->departures_;
}

size_t RtcRelay::members(const std::string& sdk, const std::string& channel) const {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  return impl_->membersOf(channelKey(sdk, channel)).size();
}

// Counts only accepted joins; refused ones stay in joins_ but do not count.
bool RtcRelay::waitForJoins(size_t accepted, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(impl_->mutex_);
  return impl_->changed_.wait_for(lock, timeout, [&] {
    size_t count = 0;
    for (const RtcJoin& join : impl_->joins_) count += join.accepted ? 1 : 0;
    return count >= accepted;
  });
}

bool RtcRelay::waitForDepartures(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(impl_->mutex_);
  return impl_->changed_.wait_for(lock, timeout, [&] { return impl_->departures_.size() >= count; });
}

// Waits for exactly count members, so it can also wait for a channel to empty.
bool RtcRelay::waitForMembers(const std::string& sdk, const std::string& channel, size_t count,
                              std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(impl_->mutex_);
  return impl_->changed_.wait_for(lock, timeout,
                                  [&] { return impl_->membersOf(channelKey(sdk, channel)).size() == count; });
}

// Stats have their own mutex, separate from the relay's mutex_.
RtcRelayStats RtcRelay::stats() const {
  std::lock_guard<std::mutex> lock(impl_->statsMutex_);
  return impl_->stats_;
}

void RtcRelay::stop() { impl_->stop(); }

void RtcRelay::serve(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
  impl_->serve(request, response);
}

// The route handler holds the relay and keeps it alive as long as the route exists.
std::shared_ptr<RtcRelay> installRtcRelay(Server& server) {
  auto relay = std::make_shared<RtcRelay>();
  server.routeRaw("GET", kRtcRelayPath,
                  [relay](Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
                    relay->serve(request, response);
                  });
  return relay;
}

}  // namespace devservice
