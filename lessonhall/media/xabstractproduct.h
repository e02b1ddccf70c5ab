/*
 * Defines the base of the RTC products. Every virtual operation has a default body that ignores
 * its arguments and answers a neutral value, so callers can use any product through this interface
 * and a subclass overrides only what its SDK supports. Every bool operation answers true. Every
 * int operation answers 1, except configureAudio, which answers 0. Products are QObjects, so a
 * parent owns and deletes them.
 */
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

// One RTC product behind the classroom's media facade. Every operation has a body that does nothing and
// answers a neutral value; a product overrides what its SDK supports. A uid is the RTC user id: uint is its
// 32-bit form, qint64 its 64-bit form.
class XAbstractProduct : public QObject {
  Q_OBJECT

 public:
  // The parent goes to QObject, which deletes the product together with its parent.
  explicit XAbstractProduct(QObject* parent = nullptr) : QObject(parent) {}
  ~XAbstractProduct() override = default;

  // The default keeps neither the app id nor the token.
  virtual void init(QString appId, QString token) { Q_UNUSED(appId) Q_UNUSED(token) }
  virtual void release() {}
  virtual void configureBeforeJoin(int) {}
  virtual void configureAfterJoin(int) {}
  // Reports success even though no log file is set.
  virtual bool setLogFile(QString path) { Q_UNUSED(path) return true; }
  virtual void startPreview(int view) { Q_UNUSED(view) }
  virtual void stopPreview(int) {}
  // Ignores view and uid and reports success.
  virtual bool startPublishing(int view, qint64 uid) { Q_UNUSED(view) Q_UNUSED(uid) return true; }
  virtual void enableAudioVolumeIndication(int intervalMs, int smooth) { Q_UNUSED(intervalMs) Q_UNUSED(smooth) }
  virtual bool joinChannel(const QString& channel, uint uid, const QString& token) {
    Q_UNUSED(channel) Q_UNUSED(uid) Q_UNUSED(token) return true;
  }
  virtual bool joinSubChannel(const QString& channel, uint uid, const QString& token) {
    Q_UNUSED(channel) Q_UNUSED(uid) Q_UNUSED(token) return true;
  }
  virtual bool leaveChannel() { return true; }
  virtual bool leaveSubChannel() { return true; }
  virtual bool enableVideo(bool) { return true; }
  virtual bool enableAudio(bool) { return true; }
  virtual bool muteLocalAudioStream(bool mute) { Q_UNUSED(mute) return true; }
  virtual bool muteLocalVideoStream(bool mute) { Q_UNUSED(mute) return true; }
  virtual bool enableLocalVideo(bool enable) { Q_UNUSED(enable) return true; }
  virtual bool muteAllRemoteAudioStreams(bool mute) { Q_UNUSED(mute) return true; }
  virtual bool muteAllRemoteVideoStreams(bool mute) { Q_UNUSED(mute) return true; }
  virtual bool muteRemoteAudioStream(uint uid, bool mute) { Q_UNUSED(uid) Q_UNUSED(mute) return true; }
  virtual bool muteRemoteVideoStream(uint uid, bool mute) { Q_UNUSED(uid) Q_UNUSED(mute) return true; }
  // The default answers 1. XAgoraProduct passes through the wrapper's result instead.
  virtual int enableDualStreamMode(bool) { return 1; }
  virtual int setVideoProfile(const int& profile) { Q_UNUSED(profile) return 1; }
  // Reports video as enabled even though nothing enabled it.
  virtual bool isVideoEnabled() { return true; }
  // The default draws nothing and answers 1.
  virtual int playRemoteStream(qint64 uid, int view, int renderMode, int reserved) {
    Q_UNUSED(uid) Q_UNUSED(view) Q_UNUSED(renderMode) Q_UNUSED(reserved) return 1;
  }
  // type: 0 the high stream, 1 the low stream.
  virtual int setRemoteVideoStreamType(uint uid, int type) { Q_UNUSED(uid) Q_UNUSED(type) return 1; }
  virtual void setInfoString(QString) {}
  // Answers the stream id.
  virtual int createDataStream() { return 1; }
  virtual void sendJsonMessage(const QJsonObject& message) { Q_UNUSED(message) }
  // The default discards the length bytes at data.
  virtual void sendStreamMessage(const char* data, int length) { Q_UNUSED(data) Q_UNUSED(length) }
  // Join and leave notices arrive as JSON text, and the default ignores both kinds.
  virtual void userJoined(QString noticeJson) { Q_UNUSED(noticeJson) }
  virtual void userOffline(QString noticeJson) { Q_UNUSED(noticeJson) }
  virtual void enableWebSdkInteroperability(bool) {}
  // filePath is UTF-8.
  virtual int playEffect(int soundId, const char* filePath, int loopCount, double pitch, double pan, int gain,
                         bool publish) {
    Q_UNUSED(soundId) Q_UNUSED(filePath) Q_UNUSED(loopCount) Q_UNUSED(pitch) Q_UNUSED(pan) Q_UNUSED(gain)
    Q_UNUSED(publish) return 1;
  }
  // The effect operations answer 1 by default, whether or not a sound with that id exists.
  virtual int stopEffect(int soundId) { Q_UNUSED(soundId) return 1; }
  virtual int pauseEffect(int soundId) { Q_UNUSED(soundId) return 1; }
  virtual int resumeEffect(int soundId) { Q_UNUSED(soundId) return 1; }
  virtual int stopAllEffects() { return 1; }
  virtual int pauseAllEffects() { return 1; }
  virtual int resumeAllEffects() { return 1; }
  // Answers 0, unlike the other int operations, which answer 1.
  virtual int configureAudio(int) { return 0; }
};
