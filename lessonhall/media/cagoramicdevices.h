#pragma once

#include "agorainterfaceholder.h"

#include "agorartc/rtcengine.h"

#include <QString>

// The engine's recording devices: the list taken at create, selection by id, volume and the recording
// test. Usable once create answered true; before that (or after close) every operation answers false,
// 0 or an empty text.
class CAgoraMicDevices {
 public:
  CAgoraMicDevices() = default;
  CAgoraMicDevices(const CAgoraMicDevices&) = delete;
  CAgoraMicDevices& operator=(const CAgoraMicDevices&) = delete;

  // Takes the audio device manager of the engine and its recording list; false for a null engine or when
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
  // Starts the recording test (volume indications of the microphone every 1000 ms), or stops it.
  bool testMicrophone(bool start);
  bool isTesting() const { return m_testing; }

 private:
  bool m_testing = false;
  agora::rtc::IRtcEngine* m_engine = nullptr;  // for its parameter interface
  AgoraInterfaceHolder<agora::rtc::IAudioDeviceManager> m_manager;
  AgoraInterfaceHolder<agora::rtc::IDeviceCollection> m_devices;
};
