#include "devservice/rtcrelay.h"
#include "wiretext.h"

#include "platform/sigpipe.h"
#include "rtcsim/frame.h"
#include "rtcsim/periodicthread.h"
#include "rtcsim/testpattern.h"
#include "rtcsim/tone.h"
#include "rtcsim/wire.h"
#include "websocketend.h"

#include <Poco/Buffer.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/NumberParser.h>

#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace devservice {

using Poco::Net::WebSocket;

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::shared_ptr<const std::string>;

// How long the connection's reader waits at most between looks at its flags.
const Poco::Timespan kReadSlice(0, 100 * 1000);
const Poco::Timespan kRelayFrameTimeout(10, 0);
// A receiver's queue takes at most this much media; beyond it pictures are dropped (and counted).
constexpr size_t kMaxQueuedBytes = 256u * 1024 * 1024;
constexpr auto kQualityPeriod = std::chrono::milliseconds(2000);
constexpr auto kHoldLimit = std::chrono::milliseconds(100);
// A sender counts as sending a low stream while its last low picture is this recent.
constexpr auto kLowStreamFresh = std::chrono::milliseconds(1000);
constexpr uint32_t kInBandStream = 1;
constexpr uint32_t kSideInfoStream = 0;

std::string channelKey(const std::string& sdk, const std::string& channel) { return sdk + "\n" + channel; }

Poco::JSON::Object::Ptr parseRelayObject(const std::string& text) {
  try {
    Poco::Dynamic::Var value = Poco::JSON::Parser().parse(text);
    if (value.type() == typeid(Poco::JSON::Object::Ptr)) return value.extract<Poco::JSON::Object::Ptr>();
  } catch (const Poco::Exception&) {
  } catch (const std::exception&) {
  }
  return nullptr;
}

template <class T>
T member(const Poco::JSON::Object& object, const std::string& name, T fallback) {
  try {
    if (object.has(name) && !object.get(name).isEmpty()) return object.get(name).convert<T>();
  } catch (const Poco::Exception&) {
  }
  return fallback;
}

long long uidOfText(const Poco::JSON::Object& object, const std::string& name, long long fallback) {
  if (!object.has(name)) return fallback;
  const Poco::Dynamic::Var value = object.get(name);
  if (value.isString()) {
    Poco::Int64 number = 0;
    return Poco::NumberParser::tryParse64(value.extract<std::string>(), number) ? number : 0;
  }
  try {
    return value.convert<long long>();
  } catch (const Poco::Exception&) {
    return 0;
  }
}

Bytes shared(std::string bytes) { return std::make_shared<const std::string>(std::move(bytes)); }

uint64_t nowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

}  // namespace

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

namespace {

// One engine connection. Its handler thread reads; its writer thread sends what the queue holds.
struct Peer {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::pair<Bytes, bool>> queue;  // bytes, binary
  size_t queuedBytes = 0;
  bool ending = false;
  bool closeAfterQueue = false;
  WebSocket* socket = nullptr;
  std::atomic<bool> drop{false};

  // Under the relay's mutex.
  bool joined = false;
  std::string key;
  uint32_t uid = 0;
  Clock::time_point joinedAt;
  bool leftCleanly = false;
  bool banned = false;  // goes as dropped, whatever it says on its way out
  bool allVideoMuted = false;
  bool allAudioMuted = false;
  std::set<uint32_t> videoMuted;
  std::set<uint32_t> audioMuted;
  std::map<uint32_t, int> streamChoice;

  // false when the queue is full (media only).
  bool enqueue(const Bytes& bytes, bool binary, bool media) {
    std::lock_guard<std::mutex> lock(mutex);
    if (ending || closeAfterQueue) return true;
    if (media && queuedBytes > kMaxQueuedBytes) return false;
    queuedBytes += bytes->size();
    queue.emplace_back(bytes, binary);
    wake.notify_one();
    return true;
  }
  void sendText(const std::string& text, bool thenClose = false) {
    std::lock_guard<std::mutex> lock(mutex);
    if (ending || closeAfterQueue) return;
    queuedBytes += text.size();
    queue.emplace_back(shared(text), false);
    closeAfterQueue = thenClose;
    wake.notify_one();
  }
  void writeLoop() {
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
        queuedBytes -= item.first->size();
      }
      try {
        socket->sendFrame(item.first->data(), static_cast<int>(item.first->size()),
                          item.second ? WebSocket::FRAME_BINARY : WebSocket::FRAME_TEXT);
      } catch (const Poco::Exception&) {
        std::lock_guard<std::mutex> lock(mutex);
        ending = true;
        ::shutdown(socket->impl()->sockfd(), SHUT_RDWR);
        return;
      }
    }
  }
};

}  // namespace

class RtcRelay::Impl {
 public:
  // A played participant: pictures and a tone from its own clocks.
  struct Played {
    RtcParticipant setup;
    std::string key;
    uint32_t frameNumber = 0;
    uint32_t messageSequence = 0;
    int nextMessageId = 0;
    rtcsim::ToneGenerator tone{440, 16000, 1};
    rtcsim::PeriodicThread video;
    rtcsim::PeriodicThread audio;
  };
  // A sender's data stream under the data mode; a held message goes to the members of the moment.
  struct DataState {
    std::string key;
    uint32_t sender = 0;
    uint64_t count = 0;
    Bytes held;
    Clock::time_point heldAt;
  };

  Impl() { ticker_.start(std::chrono::milliseconds(50), [this](uint64_t tick) { onTick(tick); }); }
  ~Impl() { stop(); }

  void stop() {
    ticker_.stop();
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
    for (const auto& peer : peers) peer->drop = true;
  }

  // --- Forwarding.
  // The members of key (other than the sender) that take this media.
  std::vector<std::shared_ptr<Peer>> receiversOf(const std::string& key, uint32_t sender, const Peer* senderPeer,
                                                 rtcsim::MediaKind kind, uint8_t stream) {
    std::vector<std::shared_ptr<Peer>> out;
    const bool lowAvailable = Clock::now() - lowSeenAt_[key + "\n" + std::to_string(sender)] < kLowStreamFresh;
    for (const auto& peer : peers_) {
      if (!peer->joined || peer->key != key || peer.get() == senderPeer || peer->uid == sender) continue;
      if (kind == rtcsim::MediaKind::Video) {
        if (peer->allVideoMuted || peer->videoMuted.count(sender)) continue;
        const auto choice = peer->streamChoice.find(sender);
        const int wanted = choice != peer->streamChoice.end() && choice->second == 1 && lowAvailable ? 1 : 0;
        if (stream != wanted) continue;
      } else if (kind == rtcsim::MediaKind::Audio) {
        if (peer->allAudioMuted || peer->audioMuted.count(sender)) continue;
      }
      out.push_back(peer);
    }
    return out;
  }

  void deliver(const std::vector<std::shared_ptr<Peer>>& peers, const Bytes& bytes, bool video) {
    for (const auto& peer : peers) {
      const bool taken = peer->enqueue(bytes, true, true);
      if (video) {
        std::lock_guard<std::mutex> lock(statsMutex_);
        taken ? ++stats_.videoOut : ++stats_.dropped;
      }
    }
  }

  void forwardMedia(const std::string& key, uint32_t sender, const Peer* senderPeer, const rtcsim::MediaPacket& packet,
                    const Bytes& bytes) {
    std::vector<std::shared_ptr<Peer>> peers;
    std::vector<Bytes> frames{bytes};
    {
      std::lock_guard<std::mutex> lock(mutex_);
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

  // Under mutex_: what of a data message goes out now.
  std::vector<Bytes> applyDataMode(const std::string& key, uint32_t sender, uint32_t streamId, const Bytes& bytes) {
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
      std::vector<Bytes> out{state.held, bytes};
      state.held.reset();
      return out;
    }
    return {bytes};
  }

  // --- The clock: holds that waited too long, network quality.
  void onTick(uint64_t tick) {
    std::vector<std::pair<std::vector<std::shared_ptr<Peer>>, Bytes>> released;
    std::vector<std::pair<std::shared_ptr<Peer>, std::string>> qualities;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto now = Clock::now();
      for (auto& [name, state] : dataStates_) {
        if (!state.held || now - state.heldAt < kHoldLimit) continue;
        released.emplace_back(receiversOf(state.key, state.sender, nullptr, rtcsim::MediaKind::Data, 0), state.held);
        state.held.reset();
      }
      if (tick % (kQualityPeriod / std::chrono::milliseconds(50)) == 0) qualities = qualityMessages();
    }
    for (const auto& [peers, bytes] : released) deliver(peers, bytes, false);
    for (const auto& [peer, text] : qualities) peer->sendText(text);
  }

  std::string qualityText(uint32_t uid) const {
    Poco::JSON::Object message;
    message.set("type", "quality");
    message.set("uid", uid);
    const auto it = quality_.find(uid);
    message.set("tx", it == quality_.end() ? 1 : it->second.first);
    message.set("rx", it == quality_.end() ? 1 : it->second.second);
    return compactJson(message);
  }

  // Under mutex_: for every joined connection, the quality of every member of its channel.
  std::vector<std::pair<std::shared_ptr<Peer>, std::string>> qualityMessages(std::optional<uint32_t> only = {}) {
    std::vector<std::pair<std::shared_ptr<Peer>, std::string>> out;
    for (const auto& peer : peers_) {
      if (!peer->joined) continue;
      for (uint32_t uid : membersOf(peer->key)) {
        if (!only || *only == uid) out.emplace_back(peer, qualityText(uid));
      }
    }
    return out;
  }

  std::set<uint32_t> membersOf(const std::string& key) const {
    std::set<uint32_t> uids;
    for (const auto& peer : peers_) {
      if (peer->joined && peer->key == key) uids.insert(peer->uid);
    }
    for (const auto& [name, played] : played_) {
      if (played->key == key) uids.insert(played->setup.uid);
    }
    return uids;
  }

  void tellMembers(const std::string& key, uint32_t except, const std::string& text, const Peer* skip = nullptr) {
    std::vector<std::shared_ptr<Peer>> peers;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const auto& peer : peers_) {
        if (peer->joined && peer->key == key && peer->uid != except && peer.get() != skip) peers.push_back(peer);
      }
    }
    for (const auto& peer : peers) peer->sendText(text);
  }

  static std::string userJoinedText(uint32_t uid, int elapsed) {
    Poco::JSON::Object message;
    message.set("type", "userJoined");
    message.set("uid", uid);
    message.set("elapsed", elapsed);
    return compactJson(message);
  }
  static std::string userOfflineText(uint32_t uid, int reason) {
    Poco::JSON::Object message;
    message.set("type", "userOffline");
    message.set("uid", uid);
    message.set("reason", reason);
    return compactJson(message);
  }

  void depart(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    departures_.push_back(what);
    changed_.notify_all();
  }

  // --- A connection's words.
  void handleJoin(const std::shared_ptr<Peer>& peer, const Poco::JSON::Object& message) {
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
      peer->sendText(compactJson(answer), true);
      return;
    }
    std::vector<std::string> qualities;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (uint32_t uid : present) qualities.push_back(qualityText(uid));
      qualities.push_back(qualityText(join.assignedUid));
    }
    for (uint32_t uid : present) {
      if (uid != join.assignedUid) peer->sendText(userJoinedText(uid, 0));
    }
    for (const std::string& text : qualities) peer->sendText(text);
    tellMembers(peer->key, join.assignedUid, userJoinedText(join.assignedUid, 0), peer.get());
  }

  void handleText(const std::shared_ptr<Peer>& peer, const std::string& text) {
    const Poco::JSON::Object::Ptr message = parseRelayObject(text);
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
    if (!peer->joined) {
      departures_.push_back("\"" + type + "\" before a join");
      changed_.notify_all();
      return;
    }
    if (type == "leave") {
      peer->leftCleanly = true;
    } else if (type == "receive") {
      const auto uid = member<uint32_t>(*message, "uid", 0);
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
      peer->streamChoice[member<uint32_t>(*message, "uid", 0)] = member<int>(*message, "stream", 0) == 1 ? 1 : 0;
    } else {
      departures_.push_back("an unknown message type \"" + type + "\"");
      changed_.notify_all();
    }
  }

  void handleBinary(const std::shared_ptr<Peer>& peer, std::string bytes) {
    std::string key;
    uint32_t uid = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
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
    if (packet->uid != uid) depart("media under uid " + std::to_string(packet->uid) + " from uid " + std::to_string(uid));
    rtcsim::stampSender(bytes, uid);
    // The packet still points into bytes, whose buffer moves into the shared frame unchanged.
    const rtcsim::MediaPacket described = *packet;
    const Bytes frame = shared(std::move(bytes));
    forwardMedia(key, uid, peer.get(), described, frame);
  }

  void serve(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
    platform::SigpipeBlock noSigpipe;
    std::unique_ptr<WebSocket> socket = acceptWebSocket(request, response, kRelayFrameTimeout);
    if (!socket) return;
    socket->setNoDelay(true);
    auto peer = std::make_shared<Peer>();
    peer->socket = socket.get();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
      peers_.push_back(peer);
    }
    std::thread writer([peer] { peer->writeLoop(); });

    Poco::Buffer<char> buffer(0);
    try {
      while (!peer->drop) {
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
    if (wasJoined) tellMembers(key, uid, userOfflineText(uid, reason));
  }

  // --- Played participants.
  bool addParticipant(const RtcParticipant& setup) {
    if (setup.channel.empty() || setup.uid == 0 || setup.width < 64 || setup.height < 8 ||
        setup.width > rtcsim::kMaxPictureSide || setup.height > rtcsim::kMaxPictureSide || setup.fps < 1 ||
        setup.fps > 60 || (setup.sdk != "agora" && setup.sdk != "zego")) {
      return false;
    }
    auto played = std::make_unique<Played>();
    played->setup = setup;
    played->key = channelKey(setup.sdk, setup.channel);
    played->tone = rtcsim::ToneGenerator(setup.toneHz, 16000, 1);
    played->tone.setLevelScript({{1000, setup.level}});
    Played* raw = played.get();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const std::string name = played->key + "\n" + std::to_string(setup.uid);
      if (stopping_ || played_.count(name)) return false;
      played_[name] = std::move(played);
      changed_.notify_all();
    }
    tellMembers(raw->key, setup.uid, userJoinedText(setup.uid, 0));
    raw->video.start(std::chrono::microseconds(1000000 / setup.fps), [this, raw](uint64_t) { playVideo(*raw); });
    raw->audio.start(std::chrono::milliseconds(20), [this, raw](uint64_t) { playAudio(*raw); });
    return true;
  }

  void playVideo(Played& played) {
    const RtcParticipant& setup = played.setup;
    const uint32_t number = ++played.frameNumber;
    for (uint8_t stream = 0; stream < 2; ++stream) {
      const int width = stream == 0 ? setup.width : setup.width / 2;
      const int height = stream == 0 ? setup.height : setup.height / 2;
      if (width < 64 || height < 8) continue;
      const std::vector<uint8_t> picture = rtcsim::testPattern(width, height, {setup.uid, number, 0});
      std::string bytes = rtcsim::encodeVideo(setup.uid, stream, width, height, number, nowMs(), picture.data());
      const auto packet = rtcsim::decodeMedia(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      forwardMedia(played.key, setup.uid, nullptr, *packet, shared(std::move(bytes)));
    }
  }

  void playAudio(Played& played) {
    const std::vector<int16_t> samples = played.tone.next(320);
    std::string bytes = rtcsim::encodeAudio(played.setup.uid, 16000, 1, samples.data(), 320);
    const auto packet = rtcsim::decodeMedia(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    forwardMedia(played.key, played.setup.uid, nullptr, *packet, shared(std::move(bytes)));
  }

  bool removeParticipant(const std::string& sdk, const std::string& channel, uint32_t uid) {
    std::unique_ptr<Played> played;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = played_.find(channelKey(sdk, channel) + "\n" + std::to_string(uid));
      if (it == played_.end()) return false;
      played = std::move(it->second);
      played_.erase(it);
      changed_.notify_all();
    }
    played->video.stop();
    played->audio.stop();
    tellMembers(played->key, uid, userOfflineText(uid, 0));
    return true;
  }

  bool sendMessage(const std::string& sdk, const std::string& channel, uint32_t uid, const std::string& json) {
    Poco::JSON::Object::Ptr message = parseRelayObject(json);
    if (!message) return false;
    std::string key = channelKey(sdk, channel);
    std::string payload;
    uint32_t streamId = 0;
    uint32_t sequence = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = played_.find(key + "\n" + std::to_string(uid));
      if (it == played_.end()) return false;
      Played& played = *it->second;
      const int ackType = member<int>(*message, "ackType", 1);
      if (!message->has("sUid")) message->set("sUid", std::to_string(uid));
      if (!message->has("dUid")) message->set("dUid", "0");
      if (!message->has("ackType")) message->set("ackType", ackType);
      if (!message->has("messageId")) message->set("messageId", ackType == 1 ? played.nextMessageId++ : -1);
      if (sdk == "zego") {
        payload = compactJson(*message);
        streamId = kSideInfoStream;
      } else {
        payload = inBandFrame(member<int>(*message, "messageId", -1), member<int>(*message, "messageType", 0),
                              uidOfText(*message, "sUid", uid), uidOfText(*message, "dUid", 0), ackType,
                              member<std::string>(*message, "msg", ""));
        streamId = kInBandStream;
      }
      sequence = ++played.messageSequence;
    }
    std::string bytes = rtcsim::encodeData(uid, streamId, sequence, payload.data(), payload.size());
    const auto packet = rtcsim::decodeMedia(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!packet) return false;
    forwardMedia(key, uid, nullptr, *packet, shared(std::move(bytes)));
    return true;
  }

  // --- Scripts.
  size_t toJoined(const std::string& text, std::optional<uint32_t> uid = {}, bool thenClose = false) {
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

  size_t dropConnections(std::optional<uint32_t> uid) {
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
      if (peer->socket) ::shutdown(peer->socket->impl()->sockfd(), SHUT_RDWR);
    }
    return peers.size();
  }

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::shared_ptr<Peer>> peers_;
  std::map<std::string, std::unique_ptr<Played>> played_;
  std::map<std::string, DataState> dataStates_;
  std::map<std::string, Clock::time_point> lowSeenAt_;
  std::map<uint32_t, std::pair<int, int>> quality_;
  std::set<std::string> refusedTokens_;
  std::string requiredToken_;
  std::set<uint32_t> banned_;
  RtcDataMode dataMode_ = RtcDataMode::Normal;
  std::vector<RtcJoin> joins_;
  std::vector<std::string> departures_;
  uint32_t nextUid_ = 1000001;
  bool stopping_ = false;
  mutable std::mutex statsMutex_;
  RtcRelayStats stats_;
  rtcsim::PeriodicThread ticker_;
};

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

void RtcRelay::setNetworkQuality(uint32_t uid, int tx, int rx) {
  std::vector<std::pair<std::shared_ptr<Peer>, std::string>> messages;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex_);
    impl_->quality_[uid] = {tx, rx};
    messages = impl_->qualityMessages(uid);
  }
  for (const auto& [peer, text] : messages) peer->sendText(text);
}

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

bool RtcRelay::waitForMembers(const std::string& sdk, const std::string& channel, size_t count,
                              std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(impl_->mutex_);
  return impl_->changed_.wait_for(lock, timeout,
                                  [&] { return impl_->membersOf(channelKey(sdk, channel)).size() == count; });
}

RtcRelayStats RtcRelay::stats() const {
  std::lock_guard<std::mutex> lock(impl_->statsMutex_);
  return impl_->stats_;
}

void RtcRelay::stop() { impl_->stop(); }

void RtcRelay::serve(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
  impl_->serve(request, response);
}

std::shared_ptr<RtcRelay> installRtcRelay(Server& server) {
  auto relay = std::make_shared<RtcRelay>();
  server.routeRaw("GET", kRtcRelayPath,
                  [relay](Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
                    relay->serve(request, response);
                  });
  return relay;
}

}  // namespace devservice
