#pragma once

#include "rtcsim/eventthread.h"
#include "rtcsim/observerslot.h"
#include "zegoliveroom/liveroom.h"

#include "rtcsim/session.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace zegoliveroom {

// The callbacks a caller registered; they outlive every SDK session.
struct Callbacks {
  rtcsim::ObserverSlot<ZEGO::LIVEROOM::IRoomCallback> room;
  rtcsim::ObserverSlot<ZEGO::LIVEROOM::ILivePublisherCallback> publisher;
  rtcsim::ObserverSlot<ZEGO::LIVEROOM::ILivePlayerCallback> player;
};

// One logged-in room over the simulator's session: the room's streams (one per member, its uid in
// decimal), the streams played and the one published. Room events come on the session's network thread,
// play and publish states on the room's event thread.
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

  // rtcsim::SessionListener
  void onConnectionInterrupted() override;
  void onJoined(const std::string& channel, uint32_t uid, int elapsedMs, bool rejoined) override;
  void onConnectionLost() override;
  void onUserJoined(uint32_t uid, int elapsedMs) override;
  void onUserOffline(uint32_t uid, int reason) override;

 private:
  void streamUpdated(ZEGO::LIVEROOM::ZegoStreamUpdateType type, uint32_t uid);

  Callbacks& callbacks_;
  const std::string roomId_;
  std::mutex mutex_;
  std::set<uint32_t> members_;
  std::set<uint32_t> playing_;
  std::string published_;
  bool lost_ = false;
  rtcsim::EventThread events_;
  rtcsim::Session session_;
};

// A stream id names a uid when it is a decimal number in 1..2^32-1 and nothing else.
bool uidOfStreamId(const std::string& streamId, uint32_t& uid);

}  // namespace zegoliveroom
