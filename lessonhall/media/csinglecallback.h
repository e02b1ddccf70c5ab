#pragma once

#include "signalsdk/signalsdk.h"

// The signalling SDK's callbacks that the classroom hears: a user joining the channel
// ("ChannelUserJoined" [account, uid]) and a channel message ("MessageChannelReceive" [channel id,
// account, message]), published on the event bus with the texts read as Latin-1. Every other callback
// does nothing.
class CSingleCallBack : public agora_sdk_win::ICallBack {
 public:
  void onChannelUserJoined(const char* account, size_t accountSize, uint32_t uid) override;
  void onMessageChannelReceive(const char* channel, size_t channelSize, const char* account, size_t accountSize,
                               const char* message, size_t messageSize) override;
};
