#pragma once

#include <QString>

class CSingleCallBack;
namespace agora_sdk_win {
class ISignalSdk;
}

// A wrapper of an outside real-time signalling SDK: log in, enter and leave a channel, send channel
// messages. The classroom loads no such SDK, so the instance stays null and every operation answers false
// (or an empty text); the classroom's signalling runs over the long connection.
class XSignalClient {
 public:
  // The process's wrapper, made on first request with the application id.
  static XSignalClient* instance(const QString& appId);
  static void cleanup();

  bool login(const QString& account);
  bool joinChannel(const QString& channel);
  bool leaveChannel();
  bool logout();
  bool sendChannelMessage(const QString& channel, const QString& message);
  // "SDKVERSION: " and the SDK's version number.
  QString sdkVersion();

 private:
  explicit XSignalClient(const QString& appId);
  ~XSignalClient();

  CSingleCallBack* m_pCallBack = nullptr;
  agora_sdk_win::ISignalSdk* m_pSdk = nullptr;
  QString m_account;
  QString m_channelName;
  QString m_appId;
  QString m_token;
};
