#pragma once

// The relay's parts, shared by its sources (not part of its interface): a connection (`Peer`), the
// relay's state and work (`RtcRelay::Impl`) and the helpers they use. rtcrelay_connections.cpp reads the
// connections' words, rtcrelay_forwarding.cpp forwards media and data, rtcrelay_members.cpp tells the
// members and runs the scripts, rtcrelay_participants.cpp plays participants; rtcrelay.cpp is the face.

#include "devservice/rtcrelay.h"

#include "platform/jsonobject.h"

#include "rtcsim/periodicthread.h"
#include "rtcsim/tone.h"
#include "rtcsim/wire.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/NumberParser.h>
#include <Poco/Timespan.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace devservice {
namespace rtcrelay_parts {

using Poco::Net::WebSocket;

using Clock = std::chrono::steady_clock;
using Bytes = std::shared_ptr<const std::string>;

// How long the connection's reader waits at most between looks at its flags.
inline const Poco::Timespan kReadSlice(0, 100 * 1000);
inline const Poco::Timespan kRelayFrameTimeout(10, 0);
// A receiver's queue takes at most this much media; beyond it pictures are dropped (and counted).
inline constexpr size_t kMaxQueuedBytes = 256u * 1024 * 1024;
inline constexpr auto kQualityPeriod = std::chrono::milliseconds(2000);
inline constexpr auto kHoldLimit = std::chrono::milliseconds(100);
// A sender counts as sending a low stream while its last low picture is this recent.
inline constexpr auto kLowStreamFresh = std::chrono::milliseconds(1000);
inline constexpr uint32_t kInBandStream = 1;
inline constexpr uint32_t kSideInfoStream = 0;

inline std::string channelKey(const std::string& sdk, const std::string& channel) { return sdk + "\n" + channel; }

template <class T>
T member(const Poco::JSON::Object& object, const std::string& name, T fallback) {
  try {
    if (object.has(name) && !object.get(name).isEmpty()) return object.get(name).convert<T>();
  } catch (const Poco::Exception&) {
  }
  return fallback;
}

inline long long uidOfText(const Poco::JSON::Object& object, const std::string& name, long long fallback) {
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

inline Bytes shared(std::string bytes) { return std::make_shared<const std::string>(std::move(bytes)); }

inline uint64_t nowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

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
  bool enqueue(const Bytes& bytes, bool binary, bool media);
  void sendText(const std::string& text, bool thenClose = false);
  void writeLoop();
};

}  // namespace rtcrelay_parts

using namespace rtcrelay_parts;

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

  void stop();

  // --- Forwarding.
  // The members of key (other than the sender) that take this media.
  std::vector<std::shared_ptr<Peer>> receiversOf(const std::string& key, uint32_t sender, const Peer* senderPeer,
                                                 rtcsim::MediaKind kind, uint8_t stream);

  void deliver(const std::vector<std::shared_ptr<Peer>>& peers, const Bytes& bytes, bool video);

  void forwardMedia(const std::string& key, uint32_t sender, const Peer* senderPeer, const rtcsim::MediaPacket& packet,
                    const Bytes& bytes);

  // Under mutex_: what of a data message goes out now.
  std::vector<Bytes> applyDataMode(const std::string& key, uint32_t sender, uint32_t streamId, const Bytes& bytes);

  // --- The clock: holds that waited too long, network quality.
  void onTick(uint64_t tick);

  std::string qualityText(uint32_t uid) const;

  // Under mutex_: for every joined connection, the quality of every member of its channel.
  std::vector<std::pair<std::shared_ptr<Peer>, std::string>> qualityMessages(std::optional<uint32_t> only = {});

  std::set<uint32_t> membersOf(const std::string& key) const;

  void tellMembers(const std::string& key, uint32_t except, const std::string& text, const Peer* skip = nullptr);

  static std::string userJoinedText(uint32_t uid, int elapsed);

  static std::string userOfflineText(uint32_t uid, int reason);

  void depart(const std::string& what);

  // --- A connection's words.
  void handleJoin(const std::shared_ptr<Peer>& peer, const Poco::JSON::Object& message);

  void handleText(const std::shared_ptr<Peer>& peer, const std::string& text);

  void handleBinary(const std::shared_ptr<Peer>& peer, std::string bytes);

  void serve(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);

  // --- Played participants.
  bool addParticipant(const RtcParticipant& setup);

  void playVideo(Played& played);

  void playAudio(Played& played);

  bool removeParticipant(const std::string& sdk, const std::string& channel, uint32_t uid);

  bool sendMessage(const std::string& sdk, const std::string& channel, uint32_t uid, const std::string& json);

  // --- Scripts.
  size_t toJoined(const std::string& text, std::optional<uint32_t> uid = {}, bool thenClose = false);

  size_t dropConnections(std::optional<uint32_t> uid);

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

}  // namespace devservice
