// The exported room functions: one SDK session per process between InitSDK and UnInitSDK, at most one
// room in it.
#include "room.h"

#include "zegoliveroom/liveroom.h"

#include <memory>
#include <mutex>
#include <string>

namespace ZEGO {
namespace LIVEROOM {

namespace {

struct Sdk {
  std::mutex mutex;  // held by the exported functions; never by a callback
  zegoliveroom::Callbacks callbacks;
  bool testEnvironment = false;
  std::string userId;
  std::string userName;
  bool initialized = false;
  unsigned int appId = 0;
  std::unique_ptr<zegoliveroom::Room> room;
};

Sdk& sdk() {
  static Sdk* instance = new Sdk;  // callbacks may still be cleared while the process exits
  return *instance;
}

std::string text(const char* value) { return value ? value : ""; }

}  // namespace

bool SetUseTestEnv(bool useTestEnv) {
  std::lock_guard<std::mutex> lock(sdk().mutex);
  sdk().testEnvironment = useTestEnv;
  return true;
}

bool SetUser(const char* userId, const char* userName) {
  if (!userId || !*userId) return false;
  std::lock_guard<std::mutex> lock(sdk().mutex);
  sdk().userId = userId;
  sdk().userName = text(userName);
  return true;
}

bool SetRoomCallback(IRoomCallback* callback) {
  sdk().callbacks.room.set(callback);
  return true;
}

bool SetLivePublisherCallback(ILivePublisherCallback* callback) {
  sdk().callbacks.publisher.set(callback);
  return true;
}

bool SetLivePlayerCallback(ILivePlayerCallback* callback) {
  sdk().callbacks.player.set(callback);
  return true;
}

bool InitSDK(unsigned int appId, unsigned char* appSign, int signLength) {
  if (!appSign || signLength <= 0) return false;
  std::lock_guard<std::mutex> lock(sdk().mutex);
  if (sdk().room) {
    sdk().room->close();
    sdk().room.reset();
  }
  sdk().appId = appId;
  sdk().initialized = true;
  return true;
}

bool UnInitSDK() {
  bool was = false;
  {
    std::lock_guard<std::mutex> lock(sdk().mutex);
    was = sdk().initialized;
    if (sdk().room) {
      sdk().room->close();
      sdk().room.reset();
    }
    sdk().initialized = false;
  }
  sdk().callbacks.room.set(nullptr);
  sdk().callbacks.publisher.set(nullptr);
  sdk().callbacks.player.set(nullptr);
  return was;
}

bool LoginRoom(const char* roomId, int /*role*/, const char* /*roomName*/) {
  if (!roomId || !*roomId) return false;
  std::lock_guard<std::mutex> lock(sdk().mutex);
  if (!sdk().initialized || sdk().userId.empty()) return false;
  if (sdk().room) {
    sdk().room->close();
    sdk().room.reset();
  }
  rtcsim::SessionConfig config;
  config.relayUrl = rtcsim::relayUrlFromEnvironment();
  config.sdk = "zego";
  config.appId = std::to_string(sdk().appId);
  config.channel = roomId;
  uint32_t uid = 0;
  if (zegoliveroom::uidOfStreamId(sdk().userId, uid)) config.uid = uid;
  sdk().room = std::make_unique<zegoliveroom::Room>(sdk().callbacks, std::move(config));
  sdk().room->start();
  return true;
}

bool LogoutRoom() {
  std::lock_guard<std::mutex> lock(sdk().mutex);
  if (!sdk().room) return false;
  sdk().room->close();
  sdk().room.reset();
  return true;
}

bool StartPublishing(const char* /*title*/, const char* streamId, int /*flag*/, const char* /*params*/) {
  if (!streamId || !*streamId) return false;
  std::lock_guard<std::mutex> lock(sdk().mutex);
  if (!sdk().room) return false;
  sdk().room->publish(streamId);
  return true;
}

bool StopPublishing() {
  std::lock_guard<std::mutex> lock(sdk().mutex);
  if (!sdk().room) return false;
  sdk().room->stopPublishing();
  return true;
}

bool StartPlayingStream(const char* streamId, void* /*view*/, const char* /*params*/) {
  if (!streamId || !*streamId) return false;
  std::lock_guard<std::mutex> lock(sdk().mutex);
  if (!sdk().room) return false;
  sdk().room->play(streamId);
  return true;
}

bool StopPlayingStream(const char* streamId) {
  if (!streamId) return false;
  std::lock_guard<std::mutex> lock(sdk().mutex);
  return sdk().room && sdk().room->stopPlaying(streamId);
}

}  // namespace LIVEROOM
}  // namespace ZEGO
