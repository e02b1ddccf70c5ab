#pragma once

// Media side information: bytes that travel with the published stream to the players of that stream.
// It is not reliable: what the network loses, swaps or repeats reaches the players that way.
#include "zegoliveroom/liveroom.h"

namespace ZEGO {
namespace MEDIASIDEINFO {

// What a player gets in front of the bytes sent: 4 bytes of type (big-endian).
constexpr unsigned int kSideInfoTypeCustom = 1001;

class IZegoMediaSideCallback {
 public:
  virtual ~IZegoMediaSideCallback() = default;
  // buffer = 4 bytes of type, then the bytes sent; valid during the call. On the session's network thread.
  virtual void OnRecvMediaSideInfo(const char* /*streamId*/, const unsigned char* /*buffer*/, int /*length*/) {}
};

// start: side information may be sent while publishing on the channel.
ZEGO_API bool SetMediaSideFlags(bool start, bool onlyAudioPublish, int mediaInfoType, int seiSendType,
                                int channelIndex);
// Up to 64 KiB while publishing with side information started; false otherwise.
ZEGO_API bool SendMediaSideInfo(const unsigned char* data, int length, bool packet, int channelIndex);
ZEGO_API bool SetMediaSideCallback(IZegoMediaSideCallback* callback);

}  // namespace MEDIASIDEINFO
}  // namespace ZEGO
