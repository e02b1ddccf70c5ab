#pragma once

#include "xstreamsdkimp.h"

#include <QString>

#include <string>

class CAGEngineEventHandler;
class CAGEngineEventHandlerSub;

// The Agora engine wrapper: one per process, over the one engine of the RTC SDK library, kept in a static
// record with the two event handlers. Engine results of 0 are success; settings go through the engine's
// parameter interface, which is taken for each call and released after (-7 without it, reported as
// false). Without an engine (the SDK library could not be loaded) every operation answers false or -99.
// GUI thread only.
class CAgoraObject : public xStreamsdkImp {
 public:
  // The wrapper, made on first use, with the engine (also made on first use). With an application id
  // the engine is initialised with it and the main event handler.
  static CAgoraObject* createInstance(const char* appId);
  // The engine of the record; null before the first createInstance and after release.
  static agora::rtc::IRtcEngine* getEngine();
  // The wrapper of the record, or null; made by nothing but createInstance.
  static CAgoraObject* currentInstance();
  // The static event handler objects: the main one is given to the engine at initialisation, the
  // sub-channel one to every sub-channel join.
  static CAGEngineEventHandler* mainEventHandler();
  static CAGEngineEventHandlerSub* subEventHandler();
  // "V<version>, Build<build>, <today as yyyy.MM.dd>, V<version>" of the SDK library (empty version and
  // build 0 without it).
  static QString versionText();

  void setOption0(bool on) override { setOption(0, on); }
  bool option0() override { return option(0); }
  void setOption1(bool on) override { setOption(1, on); }
  bool option1() override { return option(1); }
  void setOption2(bool on) override { setOption(2, on); }
  bool option2() override { return option(2); }
  void setOption3(bool on) override { setOption(3, on); }
  bool option3() override { return option(3); }
  void setOption4(bool on) override { setOption(4, on); }
  bool option4() override { return option(4); }
  int setChannelProfile(int profile) override;
  bool setClientRole(int role) override;
  bool setRemoteVideoStreamType(uint uid, int type) override;
  int spareParameterCall1() override;
  bool setLogFile(QString path) override;
  bool enableWebSdkInteroperability(bool enable) override;
  int setAudioProfile(int profile, int scenario) override;
  bool joinChannel(const QString& channel, uint uid, QString token) override;
  bool joinSubChannel(const QString& channel, uint uid, QString token) override;
  bool leaveChannel() override;
  bool leaveSubChannel() override;
  QString channelName() override;
  QString appId() override;
  int spareParameterCall2() override;
  void setIntegerValue(int value) override { m_integerValue = value; }
  int integerValue() override { return m_integerValue; }
  int startPreview() override;
  int stopPreview() override;
  bool enableVideo(bool enable) override;
  bool isVideoEnabled() override;
  bool spareParameterCall3(int a, int b, int c, int d, int e, int f, int g, int h) override;
  bool spareState1() override { return m_spareState1; }
  bool muteLocalAudioStream(bool mute) override;
  bool setCaptureRawAudioFormat() override;
  bool isLocalAudioMuted() override;
  bool muteLocalVideoStream(bool mute) override;
  bool isLocalVideoMuted() override;
  bool enableLocalVideo(bool enable) override;
  bool muteAllRemoteVideoStreams(bool mute) override;
  bool muteAllRemoteAudioStreams(bool mute) override;
  bool spareState2() override { return m_spareState2; }
  bool muteRemoteAudioStream(uint uid, bool mute) override;
  bool muteRemoteVideoStream(uint uid, bool mute) override;
  bool recordAudio(bool start, QString path) override;
  bool localPreview(int view, bool on) override;
  bool setLogFilter(uint filter, const wchar_t* path) override;
  bool setEncryption(const wchar_t* secret, int mode) override;
  bool spareCall() override { return true; }
  int createDataStream() override;
  bool SendStreamMessage(int streamId, const char* data, int length) override;
  bool SendStreamMessage(int streamId, QString text) override;
  int enableAudioVolumeIndication(int intervalMs, int smooth) override;
  bool enableAudio(bool enable) override;
  bool playEffect(int soundId, const char* filePath, int loopCount, double pitch, double pan, int gain,
                  bool publish) override;
  bool stopEffect(int soundId) override;
  bool pauseEffect(int soundId) override;
  bool resumeEffect(int soundId) override;
  bool stopAllEffects() override;
  bool pauseAllEffects() override;
  bool resumeAllEffects() override;
  bool spareParameterCall4() override;
  // Releases the engine (nothing of it runs afterwards), deletes the wrapper and clears the record.
  void release() override;
  int setupLocalVideo(const agora::rtc::VideoCanvas& canvas) override;
  int setupRemoteVideo(const agora::rtc::VideoCanvas& canvas) override;
  int setVideoProfile(const int& profile) override;
  int spareInteger() override { return m_spareInteger; }
  bool enableDualStreamMode(bool enable) override;

  static constexpr int kNoEngine = -99;
  static constexpr int kNoParameterInterface = -7;
  // The fixed text the engine keeps with every join.
  static constexpr const char kJoinInfo[] = "{\"owner\":true,\"width\":640,\"height\":480,\"bitrate\":500}";

 private:
  CAgoraObject();
  ~CAgoraObject() override;

  agora::rtc::IRtcEngine* engine() const;
  void setOption(int bit, bool on);
  bool option(int bit) const { return (m_options >> bit) & 1u; }
  // Takes the parameter interface and releases it again.
  void touchParameterInterface() const;
  // The engine's form of a UTF-8 path, or nothing when the engine cannot convert it.
  bool convertPath(const std::string& path, std::string* converted) const;
  bool setLogFilePath(const std::string& path);
  int setParameters(const std::string& text);
  int setObject(const char* key, const std::string& value);
  int setBool(const char* key, bool value);
  int setInt(const char* key, int value);

  quint32 m_options = 0;
  int m_integerValue = 0;
  bool m_spareState1 = false;
  bool m_spareState2 = false;
  int m_spareInteger = 0;
  QString m_channelName;
  bool m_videoEnabled = false;
  bool m_localAudioMuted = false;
  bool m_localVideoMuted = false;
};
