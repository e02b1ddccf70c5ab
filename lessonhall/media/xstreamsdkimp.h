#pragma once

#include "agorartc/rtcengine.h"

#include <QString>

// An RTC engine wrapper: engine operations, settings handed to the engine's parameter interface, and the
// data stream. Results are the engine's (0 success) turned into bool where the operation answers bool.
class xStreamsdkImp {
 public:
  virtual ~xStreamsdkImp() = default;

  // Five options kept for a caller (bits 0 to 4 of one flag word); the engine never sees them.
  virtual void setOption0(bool on) = 0;
  virtual bool option0() = 0;
  virtual void setOption1(bool on) = 0;
  virtual bool option1() = 0;
  virtual void setOption2(bool on) = 0;
  virtual bool option2() = 0;
  virtual void setOption3(bool on) = 0;
  virtual bool option3() = 0;
  virtual void setOption4(bool on) = 0;
  virtual bool option4() = 0;
  virtual int setChannelProfile(int profile) = 0;
  virtual bool setClientRole(int role) = 0;
  // type: 0 the high stream, 1 the low stream.
  virtual bool setRemoteVideoStreamType(uint uid, int type) = 0;
  // Spare: takes the parameter interface and releases it; 0.
  virtual int spareParameterCall1() = 0;
  virtual bool setLogFile(QString path) = 0;
  virtual bool enableWebSdkInteroperability(bool enable) = 0;
  virtual int setAudioProfile(int profile, int scenario) = 0;
  virtual bool joinChannel(const QString& channel, uint uid, QString token) = 0;
  virtual bool joinSubChannel(const QString& channel, uint uid, QString token) = 0;
  virtual bool leaveChannel() = 0;
  virtual bool leaveSubChannel() = 0;
  virtual QString channelName() = 0;
  virtual QString appId() = 0;
  // Spare: as spareParameterCall1.
  virtual int spareParameterCall2() = 0;
  // An integer kept for a caller.
  virtual void setIntegerValue(int value) = 0;
  virtual int integerValue() = 0;
  virtual int startPreview() = 0;
  virtual int stopPreview() = 0;
  virtual bool enableVideo(bool enable) = 0;
  virtual bool isVideoEnabled() = 0;
  // Spare: takes the parameter interface and releases it; true.
  virtual bool spareParameterCall3(int a, int b, int c, int d, int e, int f, int g, int h) = 0;
  // A state nothing sets: false.
  virtual bool spareState1() = 0;
  virtual bool muteLocalAudioStream(bool mute) = 0;
  virtual bool setCaptureRawAudioFormat() = 0;
  virtual bool isLocalAudioMuted() = 0;
  virtual bool muteLocalVideoStream(bool mute) = 0;
  virtual bool isLocalVideoMuted() = 0;
  virtual bool enableLocalVideo(bool enable) = 0;
  virtual bool muteAllRemoteVideoStreams(bool mute) = 0;
  virtual bool muteAllRemoteAudioStreams(bool mute) = 0;
  // A second state nothing sets: false.
  virtual bool spareState2() = 0;
  virtual bool muteRemoteAudioStream(uint uid, bool mute) = 0;
  virtual bool muteRemoteVideoStream(uint uid, bool mute) = 0;
  virtual bool recordAudio(bool start, QString path) = 0;
  virtual bool localPreview(int view, bool on) = 0;
  virtual bool setLogFilter(uint filter, const wchar_t* path) = 0;
  virtual bool setEncryption(const wchar_t* secret, int mode) = 0;
  // Spare: true.
  virtual bool spareCall() = 0;
  virtual int createDataStream() = 0;
  virtual bool SendStreamMessage(int streamId, const char* data, int length) = 0;
  virtual bool SendStreamMessage(int streamId, QString text) = 0;
  virtual int enableAudioVolumeIndication(int intervalMs, int smooth) = 0;
  virtual bool enableAudio(bool enable) = 0;
  // filePath: UTF-8.
  virtual bool playEffect(int soundId, const char* filePath, int loopCount, double pitch, double pan, int gain,
                          bool publish) = 0;
  virtual bool stopEffect(int soundId) = 0;
  virtual bool pauseEffect(int soundId) = 0;
  virtual bool resumeEffect(int soundId) = 0;
  virtual bool stopAllEffects() = 0;
  virtual bool pauseAllEffects() = 0;
  virtual bool resumeAllEffects() = 0;
  // Spare: takes the parameter interface and releases it; false.
  virtual bool spareParameterCall4() = 0;
  // Releases the engine and deletes the wrapper.
  virtual void release() = 0;
  virtual int setupLocalVideo(const agora::rtc::VideoCanvas& canvas) = 0;
  virtual int setupRemoteVideo(const agora::rtc::VideoCanvas& canvas) = 0;
  virtual int setVideoProfile(const int& profile) = 0;
  // An integer nothing sets: 0.
  virtual int spareInteger() = 0;
  virtual bool enableDualStreamMode(bool enable) = 0;
};
