// The relay's connections: each one's writer, and the words it reads (join, texts, media) from the
// WebSocket it came on.

#include "rtcrelayparts.h"
#include "wiretext.h"

#include "platform/sigpipe.h"
#include "websocketend.h"

#include <Poco/Buffer.h>
#include <Poco/Exception.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include <sys/socket.h>

#include <thread>

namespace devservice {

// Adds a frame to the writer's queue. Once the peer is ending or closing, the frame is silently
// dropped yet true is returned. Only media is refused, with false, once more than kMaxQueuedBytes
// are waiting, so a slow reader loses media but never texts.
bool Peer::enqueue(const Bytes& bytes, bool binary, bool media) {
  std::lock_guard<std::mutex> lock(mutex);
  if (ending || closeAfterQueue) return true;
  if (media && queuedBytes > kMaxQueuedBytes) return false;
  queuedBytes += bytes->size();
  queue.emplace_back(bytes, binary);
  wake.notify_one();
  return true;
}

// Like enqueue for text, but never refused. With thenClose, the writer ends the connection once
// this text and everything before it are out, and later sends are dropped.
void Peer::sendText(const std::string& text, bool thenClose) {
  std::lock_guard<std::mutex> lock(mutex);
  if (ending || closeAfterQueue) return;
  queuedBytes += text.size();
  queue.emplace_back(shared(text), false);
  closeAfterQueue = thenClose;
  wake.notify_one();
}

// The only code that writes frames to the socket. It waits for work and sends one frame at a time
// outside the lock. It stops on ending, on a failed send, or when closeAfterQueue finds the queue
// empty.
void Peer::writeLoop() {
  platform::SigpipeBlock noSigpipe;
  for (;;) {
    std::pair<Bytes, bool> item;
    {
      std::unique_lock<std::mutex> lock(mutex);
      wake.wait(lock, [&] { return ending || !queue.empty() || closeAfterQueue; });
      if (ending) return;
      if (queue.empty()) {
        // Everything before the closing word is out: end the connection.
        ending = true;
        ::shutdown(socket->impl()->sockfd(), SHUT_RDWR);
        return;
      }
      item = std::move(queue.front());
      queue.pop_front();
      // queuedBytes falls when a frame leaves the queue rather than when it is sent, so the limit
      // counts only waiting frames.
      queuedBytes -= item.first->size();
    }
    try {
      socket->sendFrame(item.first->data(), static_cast<int>(item.first->size()),
                        item.second ? WebSocket::FRAME_BINARY : WebSocket::FRAME_TEXT);
    } catch (const Poco::Exception&) {
      // A failed send ends the connection; shutting the socket down also ends the reader's side.
      std::lock_guard<std::mutex> lock(mutex);
      ending = true;
      ::shutdown(socket->impl()->sockfd(), SHUT_RDWR);
      return;
    }
  }
}

// Reads the join with defaults (sdk agora, uid 0) and checks for malformed, token and banned, in
// that order. An accepted join gets a uid and a joined answer. The newcomer then hears of the
// present members and the qualities, and the members hear of the newcomer.
void RtcRelay::Impl::handleJoin(const std::shared_ptr<Peer>& peer, const Poco::JSON::Object& message) {
  RtcJoin join;
  join.sdk = member<std::string>(message, "sdk", "agora");
  join.appId = member<std::string>(message, "appId", "");
  join.channel = member<std::string>(message, "channel", "");
  join.uid = member<uint32_t>(message, "uid", 0);
  join.token = member<std::string>(message, "token", "");
  join.sub = member<bool>(message, "sub", false);
  std::string refusal;
  std::vector<uint32_t> present;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A second join is recorded as a departure reason and otherwise ignored; the connection stays.
    if (peer->joined) {
      departures_.push_back("a second join on one connection");
      changed_.notify_all();
      return;
    }
    if (join.channel.empty() || (join.sdk != "agora" && join.sdk != "zego")) {
      refusal = "malformed";
    } else if (refusedTokens_.count(join.token) || (!requiredToken_.empty() && join.token != requiredToken_)) {
      refusal = "token";
    } else if (join.uid != 0 && banned_.count(join.uid)) {
      refusal = "banned";
    }
    join.accepted = refusal.empty();
    join.refusal = refusal;
    if (join.accepted) {
      join.assignedUid = join.uid != 0 ? join.uid : nextUid_++;
      peer->key = channelKey(join.sdk, join.channel);
      const std::set<uint32_t> members = membersOf(peer->key);
      present.assign(members.begin(), members.end());
      peer->uid = join.assignedUid;
      peer->joined = true;
      peer->joinedAt = Clock::now();
      // Its answer goes first, while no other join or media can reach the peer: a member that heard of
      // others, or got their data, before its own join was answered would drop it as not yet joined.
      Poco::JSON::Object answer;
      answer.set("type", "joined");
      answer.set("channel", join.channel);
      answer.set("uid", join.assignedUid);
      answer.set("elapsed", 0);
      peer->sendText(compactJson(answer));
    }
    joins_.push_back(join);
    changed_.notify_all();
  }
  if (!join.accepted) {
    Poco::JSON::Object answer;
    answer.set("type", "refused");
    answer.set("reason", refusal);
    answer.set("message", refusal == "token" ? "invalid token" : refusal == "banned" ? "banned" : "bad join");
    // A refusal closes the connection once its answer is out.
    peer->sendText(compactJson(answer), true);
    return;
  }
  std::vector<std::string> qualities;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Quality texts for each present member and for the newcomer itself are read under the lock
    // and sent after it.
    for (uint32_t uid : present) qualities.push_back(qualityText(uid));
    qualities.push_back(qualityText(join.assignedUid));
  }
  for (uint32_t uid : present) {
    // A present member under the newcomer's own uid is not announced to it.
    if (uid != join.assignedUid) peer->sendText(userJoinedText(uid, 0));
  }
  for (const std::string& text : qualities) peer->sendText(text);
  tellMembers(peer->key, join.assignedUid, userJoinedText(join.assignedUid, 0), peer.get());
}

void RtcRelay::Impl::handleText(const std::shared_ptr<Peer>& peer, const std::string& text) {
  // A text that is not a JSON object is reported through depart and otherwise ignored.
  const Poco::JSON::Object::Ptr message = platform::parseJsonObject(text);
  if (!message) {
    depart("a text frame that is not a JSON object");
    return;
  }
  const std::string type = member<std::string>(*message, "type", "");
  if (type == "join") {
    handleJoin(peer, *message);
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Everything but join needs a joined peer; anything else is recorded and dropped.
  if (!peer->joined) {
    departures_.push_back("\"" + type + "\" before a join");
    changed_.notify_all();
    return;
  }
  if (type == "leave") {
    // leave only marks the peer; the connection ends when the client closes it, and if it was not
    // dropped or banned, its offline reason is 0.
    peer->leftCleanly = true;
  } else if (type == "receive") {
    const auto uid = member<uint32_t>(*message, "uid", 0);
    // uid picks the sender. Video and audio each change only when present: true unmutes and false
    // mutes.
    if (message->has("video")) {
      if (member<bool>(*message, "video", true)) {
        peer->videoMuted.erase(uid);
      } else {
        peer->videoMuted.insert(uid);
      }
    }
    if (message->has("audio")) {
      if (member<bool>(*message, "audio", true)) {
        peer->audioMuted.erase(uid);
      } else {
        peer->audioMuted.insert(uid);
      }
    }
  } else if (type == "receiveAll") {
    if (message->has("video")) peer->allVideoMuted = !member<bool>(*message, "video", true);
    if (message->has("audio")) peer->allAudioMuted = !member<bool>(*message, "audio", true);
  } else if (type == "streamType") {
    // Any stream value other than 1 chooses stream 0.
    peer->streamChoice[member<uint32_t>(*message, "uid", 0)] = member<int>(*message, "stream", 0) == 1 ? 1 : 0;
  } else {
    departures_.push_back("an unknown message type \"" + type + "\"");
    changed_.notify_all();
  }
}

void RtcRelay::Impl::handleBinary(const std::shared_ptr<Peer>& peer, std::string bytes) {
  std::string key;
  uint32_t uid = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Media after a leave is treated like media before a join.
    if (!peer->joined || peer->leftCleanly) {
      departures_.push_back("media before a join");
      changed_.notify_all();
      return;
    }
    key = peer->key;
    uid = peer->uid;
  }
  const auto packet = rtcsim::decodeMedia(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (!packet) {
    depart("a malformed media frame of " + std::to_string(bytes.size()) + " bytes");
    return;
  }
  // A mismatched uid is reported, but the media is still forwarded, stamped with the connection's
  // own uid.
  if (packet->uid != uid) depart("media under uid " + std::to_string(packet->uid) + " from uid " + std::to_string(uid));
  rtcsim::stampSender(bytes, uid);
  // The packet still points into bytes, whose buffer moves into the shared frame unchanged.
  const rtcsim::MediaPacket described = *packet;
  const Bytes frame = shared(std::move(bytes));
  forwardMedia(key, uid, peer.get(), described, frame);
}

// Runs one connection: this loop reads and handles frames while a separate writer thread sends. At
// the end it stops the writer, clears the socket pointer, leaves peers_ and tells the channel the
// uid went offline.
void RtcRelay::Impl::serve(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
  platform::SigpipeBlock noSigpipe;
  std::unique_ptr<WebSocket> socket = acceptWebSocket(request, response, kRelayFrameTimeout);
  if (!socket) return;
  socket->setNoDelay(true);
  auto peer = std::make_shared<Peer>();
  peer->socket = socket.get();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // After stop, no connection is listed; the accepted socket is released on return.
    if (stopping_) return;
    peers_.push_back(peer);
  }
  // The writer starts only after peer->socket is set and the peer is listed.
  std::thread writer([peer] { peer->writeLoop(); });

  Poco::Buffer<char> buffer(0);
  try {
    while (!peer->drop) {
      // Polls in kReadSlice steps, so a drop set elsewhere is seen within one slice.
      if (!socket->poll(kReadSlice, Poco::Net::Socket::SELECT_READ | Poco::Net::Socket::SELECT_ERROR)) continue;
      int flags = 0;
      buffer.resize(0);
      const int received = socket->receiveFrame(buffer, flags);
      const int opcode = flags & WebSocket::FRAME_OP_BITMASK;
      if (received <= 0 && flags == 0) break;
      if (opcode == WebSocket::FRAME_OP_CLOSE) {
        std::lock_guard<std::mutex> lock(mutex_);
        peer->leftCleanly = true;
        break;
      }
      if (opcode == WebSocket::FRAME_OP_TEXT) {
        handleText(peer, std::string(buffer.begin(), buffer.size()));
      } else if (opcode == WebSocket::FRAME_OP_BINARY) {
        handleBinary(peer, std::string(buffer.begin(), buffer.size()));
      }
    }
  } catch (const Poco::Exception&) {
  } catch (const std::exception&) {
  }

  {
    // ending wakes the writer out of its wait; the shutdown that follows ends any send in
    // progress, so join does not hang.
    std::lock_guard<std::mutex> lock(peer->mutex);
    peer->ending = true;
    peer->wake.notify_one();
  }
  ::shutdown(socket->impl()->sockfd(), SHUT_RDWR);
  writer.join();
  {
    // Others that still hold the peer (a drop on its way) must not reach the socket once it goes.
    std::lock_guard<std::mutex> lock(peer->mutex);
    peer->socket = nullptr;
  }
  bool wasJoined = false;
  std::string key;
  uint32_t uid = 0;
  int reason = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wasJoined = peer->joined;
    key = peer->key;
    uid = peer->uid;
    // Reason 0 only for a clean Close or leave that was neither dropped nor banned; anything else
    // is 1.
    reason = peer->leftCleanly && !peer->drop && !peer->banned ? 0 : 1;
    peer->joined = false;
    for (auto it = peers_.begin(); it != peers_.end(); ++it) {
      if (*it == peer) {
        peers_.erase(it);
        break;
      }
    }
    changed_.notify_all();
  }
  // Only a peer that was joined is announced offline, after the lock is released.
  if (wasJoined) tellMembers(key, uid, userOfflineText(uid, reason));
}

}  // namespace devservice
