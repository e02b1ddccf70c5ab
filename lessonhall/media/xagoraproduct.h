#pragma once

#include "xabstractproduct.h"

class CAgoraObject;

// The RTC product of SDK type 1: each operation goes to one operation of the Agora engine wrapper. Without
// a wrapper (before init, after release) operations answer -99 or false, configureAudio -98. The
// destructor releases the wrapper, so no engine callback runs once the product is gone.
class XAgoraProduct : public XAbstractProduct {
  Q_OBJECT

 public:
  explicit XAgoraProduct(QObject* parent = nullptr);
  ~XAgoraProduct() override;

  void init(QString appId, QString token) override;
  void release() override;
  void configureBeforeJoin(int value) override;
  void configureAfterJoin(int value) override;
  bool setLogFile(QString path) override;
  void startPreview(int view) override;
  void stopPreview(int view) override;
  bool startPublishing(int view, qint64 uid) override;
  void enableAudioVolumeIndication(int intervalMs, int smooth) override;
  bool joinChannel(const QString& channel, uint uid, const QString& token) override;
  bool joinSubChannel(const QString& channel, uint uid, const QString& token) override;
  bool leaveChannel() override;
  bool leaveSubChannel() override;
  bool enableVideo(bool enable) override;
  bool enableAudio(bool enable) override;
  bool muteLocalAudioStream(bool mute) override;
  bool muteLocalVideoStream(bool mute) override;
  bool enableLocalVideo(bool enable) override;
  bool muteAllRemoteAudioStreams(bool mute) override;
  bool muteAllRemoteVideoStreams(bool mute) override;
  bool muteRemoteAudioStream(uint uid, bool mute) override;
  bool muteRemoteVideoStream(uint uid, bool mute) override;
  int enableDualStreamMode(bool enable) override;
  int setVideoProfile(const int& profile) override;
  bool isVideoEnabled() override;
  int playRemoteStream(qint64 uid, int view, int renderMode, int reserved) override;
  int setRemoteVideoStreamType(uint uid, int type) override;
  void setInfoString(QString text) override;
  int createDataStream() override;
  void sendJsonMessage(const QJsonObject& message) override;
  void sendStreamMessage(const char* data, int length) override;
  void userJoined(QString noticeJson) override;
  void userOffline(QString noticeJson) override;
  void enableWebSdkInteroperability(bool enable) override;
  int playEffect(int soundId, const char* filePath, int loopCount, double pitch, double pan, int gain,
                 bool publish) override;
  int stopEffect(int soundId) override;
  int pauseEffect(int soundId) override;
  int resumeEffect(int soundId) override;
  int stopAllEffects() override;
  int pauseAllEffects() override;
  int resumeAllEffects() override;
  int configureAudio(int value) override;

  static constexpr int kNoWrapper = -99;
  static constexpr int kNoWrapperAudio = -98;

 private:
  // The wrapper while it is still the process's one; null once any product released it.
  CAgoraObject* wrapper();

  CAgoraObject* m_pAgora = nullptr;
  QString m_infoText;
};
