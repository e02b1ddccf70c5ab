#pragma once

#include "agorainterfaceholder.h"

#include "agorartc/rtcengine.h"

#include <QString>

// The engine's playback devices: the list taken at create, selection by id, volume and the playback
// test. Usable once create answered true; before that (or after close) every operation answers false,
// 0 or an empty text.
class CAgoraSpeakerDevices {
 public:
  CAgoraSpeakerDevices() = default;
  CAgoraSpeakerDevices(const CAgoraSpeakerDevices&) = delete;
  CAgoraSpeakerDevices& operator=(const CAgoraSpeakerDevices&) = delete;

  // Takes the audio device manager of the engine and its playback list; false for a null engine or when
  // either cannot be had.
  bool create(agora::rtc::IRtcEngine* engine);
  void close();

  // The id at most 127 bytes of UTF-8 (the engine's buffer).
  bool setCurDevice(const QString& id);
  QString curDevice();
  int deviceCount();
  bool getDevice(int index, QString& name, QString& id);
  int getVolume();
  bool setVolume(int volume);
  // Starts the playback test with a sound file, or stops it.
  bool testSpeaker(bool start, const QString& filePath = QString());
  bool isTesting() const { return m_testing; }

 private:
  AgoraInterfaceHolder<agora::rtc::IAudioDeviceManager> m_manager;
  AgoraInterfaceHolder<agora::rtc::IDeviceCollection> m_devices;
  bool m_testing = false;
};
