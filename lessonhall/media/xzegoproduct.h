#pragma once

#include "xabstractproduct.h"

class XZegoObject;

// The media product of SDK type 2: drives the ZEGO live-room SDK. A room is logged into under the
// channel's name; the own stream's id is the user's uid in decimal and so are the played ones'. In-band
// messages travel as media side information; who joins and leaves comes from the long connection's
// notices, published here as "UserJoined" / "UserOffline" [qlonglong uid, QString uid]. GUI thread only.
class XZegoProduct : public XAbstractProduct {
  Q_OBJECT

 public:
  explicit XZegoProduct(QObject* parent = nullptr);
  ~XZegoProduct() override;

  // token: the application sign, comma-separated hexadecimal bytes.
  void init(QString appId, QString token) override;
  void release() override;
  void configureBeforeJoin(int) override {}
  void configureAfterJoin(int) override {}
  bool setLogFile(QString path) override;
  void startPreview(int view) override;
  void stopPreview(int) override {}
  bool startPublishing(int view, qint64 uid) override;
  void enableAudioVolumeIndication(int, int) override {}
  bool joinChannel(const QString& channel, uint uid, const QString& token) override;
  bool joinSubChannel(const QString&, uint, const QString&) override { return true; }
  // The room is left only when the product is released.
  bool leaveChannel() override { return true; }
  bool leaveSubChannel() override { return true; }
  bool enableVideo(bool) override { return true; }
  bool enableAudio(bool) override { return true; }
  bool muteLocalAudioStream(bool mute) override;
  bool muteLocalVideoStream(bool) override { return true; }
  bool enableLocalVideo(bool enable) override;
  bool muteAllRemoteAudioStreams(bool) override { return true; }
  bool muteAllRemoteVideoStreams(bool) override { return true; }
  bool muteRemoteAudioStream(uint, bool) override { return true; }
  bool muteRemoteVideoStream(uint, bool) override { return true; }
  int enableDualStreamMode(bool) override { return 1; }
  // 20: 480 x 360, 10: 320 x 180 (1 when set, else 0); any other profile sets nothing and is answered.
  int setVideoProfile(const int& profile) override;
  bool isVideoEnabled() override { return true; }
  int playRemoteStream(qint64 uid, int view, int renderMode, int reserved) override;
  int setRemoteVideoStreamType(uint, int) override { return 1; }
  void setInfoString(QString) override {}
  int createDataStream() override;
  void sendJsonMessage(const QJsonObject& message) override;
  void sendStreamMessage(const char* data, int length) override;
  void userJoined(QString noticeJson) override;
  void userOffline(QString noticeJson) override;
  void enableWebSdkInteroperability(bool) override {}
  int playEffect(int soundId, const char* filePath, int loopCount, double pitch, double pan, int gain,
                 bool publish) override;
  int stopEffect(int soundId) override;
  int pauseEffect(int soundId) override;
  int resumeEffect(int soundId) override;
  int stopAllEffects() override { return 1; }
  int pauseAllEffects() override { return 1; }
  int resumeAllEffects() override { return 1; }
  int configureAudio(int) override { return 0; }

  XZegoObject* zegoObject() const { return m_pZego; }

 private:
  void reportOffline(qint64 uid);

  XZegoObject* m_pZego = nullptr;
};
