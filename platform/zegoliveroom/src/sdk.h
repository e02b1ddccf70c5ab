#pragma once

#include "callbacks.h"
#include "localmedia.h"
#include "mediasettings.h"
#include "room.h"

#include <memory>
#include <mutex>
#include <string>

namespace zegoliveroom {

// The process's one SDK: what the caller set, and between InitSDK and UnInitSDK the session (its clocks)
// and at most one room in it. The exported functions hold the mutex; no callback ever does.
struct Sdk {
  std::mutex mutex;
  Callbacks callbacks;
  MediaSettings settings;
  bool testEnvironment = false;
  std::string userId;
  std::string userName;
  std::string logDir;
  bool initialized = false;
  unsigned int appId = 0;
  std::unique_ptr<LocalMedia> media;  // while initialized
  std::shared_ptr<Room> room;

  // Under the mutex.
  void leaveRoom() {
    if (media) media->setRoom(nullptr);
    if (room) room->close();
    room.reset();
  }
};

Sdk& sdk();

}  // namespace zegoliveroom
