#pragma once

#include <cstddef>
#include <cstdint>

// A real-time signalling SDK's two interfaces as the classroom's wrapper uses them: the callback
// interface an application implements and the SDK instance it calls. Texts are bytes with their length
// (not terminated). Only the calls the wrapper makes and the callbacks it could receive are declared.
namespace agora_sdk_win {

// Every callback has an empty default; they come on the SDK's threads.
class ICallBack {
 public:
  virtual ~ICallBack() = default;
  virtual void onLoginSuccess(uint32_t /*uid*/, int /*fd*/) {}
  virtual void onLoginFailed(int /*code*/) {}
  virtual void onLogout(int /*code*/) {}
  virtual void onReconnecting(uint32_t /*retry*/) {}
  virtual void onReconnected(int /*fd*/) {}
  virtual void onChannelJoined(const char* /*channel*/, size_t /*channelSize*/) {}
  virtual void onChannelJoinFailed(const char* /*channel*/, size_t /*channelSize*/, int /*code*/) {}
  virtual void onChannelLeft(const char* /*channel*/, size_t /*channelSize*/, int /*code*/) {}
  virtual void onChannelUserJoined(const char* /*account*/, size_t /*accountSize*/, uint32_t /*uid*/) {}
  virtual void onChannelUserLeft(const char* /*account*/, size_t /*accountSize*/, uint32_t /*uid*/) {}
  virtual void onMessageSendSuccess(const char* /*messageId*/, size_t /*messageIdSize*/) {}
  virtual void onMessageSendError(const char* /*messageId*/, size_t /*messageIdSize*/, int /*code*/) {}
  virtual void onMessageInstantReceive(const char* /*account*/, size_t /*accountSize*/, uint32_t /*uid*/,
                                       const char* /*message*/, size_t /*messageSize*/) {}
  virtual void onMessageChannelReceive(const char* /*channel*/, size_t /*channelSize*/, const char* /*account*/,
                                       size_t /*accountSize*/, const char* /*message*/, size_t /*messageSize*/) {}
  virtual void onError(const char* /*name*/, size_t /*nameSize*/, int /*code*/, const char* /*description*/,
                       size_t /*descriptionSize*/) {}
  virtual void onLog(const char* /*text*/, size_t /*textSize*/) {}
};

// One SDK instance. release() frees it.
class ISignalSdk {
 public:
  virtual void login(const char* appId, size_t appIdSize, const char* account, size_t accountSize, const char* token,
                     size_t tokenSize, uint32_t uid, const char* deviceId, size_t deviceIdSize, int retrySeconds,
                     int retryCount) = 0;
  virtual void logout() = 0;
  virtual void channelJoin(const char* channel, size_t channelSize) = 0;
  virtual void channelLeave(const char* channel, size_t channelSize) = 0;
  virtual void messageChannelSend(const char* channel, size_t channelSize, const char* message, size_t messageSize,
                                  const char* messageId, size_t messageIdSize) = 0;
  virtual int getSdkVersion() = 0;
  virtual void release() = 0;

 protected:
  virtual ~ISignalSdk() = default;
};

}  // namespace agora_sdk_win
