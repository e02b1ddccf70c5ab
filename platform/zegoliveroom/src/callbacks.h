#pragma once

#include "rtcsim/observerslot.h"
#include "zegoliveroom/externalrender.h"
#include "zegoliveroom/liveroom.h"
#include "zegoliveroom/mediaplayer.h"
#include "zegoliveroom/mediasideinfo.h"
#include "zegoliveroom/soundlevel.h"

#include <atomic>

namespace zegoliveroom {

// The callbacks a caller registered; they outlive every SDK session. The external render callback and its
// switch are kept across sessions; UnInitSDK forgets the others.
struct Callbacks {
  rtcsim::ObserverSlot<ZEGO::LIVEROOM::IRoomCallback> room;
  rtcsim::ObserverSlot<ZEGO::LIVEROOM::ILivePublisherCallback> publisher;
  rtcsim::ObserverSlot<ZEGO::LIVEROOM::ILivePlayerCallback> player;
  rtcsim::ObserverSlot<ZEGO::AV::IZegoDeviceStateCallback> deviceState;
  rtcsim::ObserverSlot<ZEGO::AV::IZegoAudioRecordCallback> audioRecord;
  rtcsim::ObserverSlot<ZEGO::MEDIASIDEINFO::IZegoMediaSideCallback> mediaSide;
  rtcsim::ObserverSlot<ZEGO::SOUNDLEVEL::IZegoSoundLevelCallback> soundLevel;
  rtcsim::ObserverSlot<ZEGO::MEDIAPLAYER::IZegoMediaPlayerEventCallback> players[ZEGO::MEDIAPLAYER::kPlayerCount];
  rtcsim::ObserverSlot<ZEGO::EXTERNAL_RENDER::IZegoExternalRenderCallback2> render;
  std::atomic<bool> renderEnabled{false};

  void forgetSessionCallbacks() {
    room.set(nullptr);
    publisher.set(nullptr);
    player.set(nullptr);
    deviceState.set(nullptr);
    audioRecord.set(nullptr);
    mediaSide.set(nullptr);
    soundLevel.set(nullptr);
    for (auto& slot : players) slot.set(nullptr);
  }
};

}  // namespace zegoliveroom
