/*
 * Wraps the engine's audio device manager and its recording list, and keeps the engine for its
 * parameter interface. Listing goes through the shared agoradevices helpers, while selection,
 * volume and the recording test go through the manager. A successful create sets all three
 * together, and close clears them together.
 */
#include "cagoramicdevices.h"

#include "agoradevicelist.h"
#include "agoraparametertexts.h"

#include <vector>

bool CAgoraMicDevices::create(agora::rtc::IRtcEngine* engine) {
  close();
  if (!engine) return false;
  void* inter = nullptr;
  if (engine->queryInterface(agora::rtc::kAudioDeviceManager, &inter) != 0 || !inter) return false;
  m_manager.reset(static_cast<agora::rtc::IAudioDeviceManager*>(inter));
  m_devices.reset(m_manager->enumerateRecordingDevices());
  if (!m_devices) m_manager.reset();
  if (!m_manager || !m_devices) return false;
  // The engine is kept only on success, so testMicrophone never reaches an engine whose manager
  // was not taken.
  m_engine = engine;
  return true;
}

void CAgoraMicDevices::close() {
  m_devices.reset();
  m_manager.reset();
  m_engine = nullptr;
}

bool CAgoraMicDevices::setCurDevice(const QString& id) {
  if (!m_manager || !m_devices) return false;
  return m_manager->setRecordingDevice(agoradevices::idText(id, agoradevices::kAudioIdSize).constData()) == 0;
}

QString CAgoraMicDevices::curDevice() {
  if (!m_manager) return QString();
  std::vector<char> id(agora::rtc::kDeviceTextSize, '\0');
  return m_manager->getRecordingDevice(id.data()) == 0 ? agoradevices::bufferText(id.data()) : QString();
}

int CAgoraMicDevices::deviceCount() { return agoradevices::count(m_devices.get()); }

bool CAgoraMicDevices::getDevice(int index, QString& name, QString& id) {
  return agoradevices::at(m_devices.get(), index, name, id);
}

int CAgoraMicDevices::getVolume() {
  int volume = 0;
  // 0 stands both for a missing manager and for a failed read, so callers cannot tell either from
  // a real volume of 0.
  if (!m_manager || m_manager->getRecordingDeviceVolume(&volume) != 0) return 0;
  return volume;
}

bool CAgoraMicDevices::setVolume(int volume) { return m_manager && m_manager->setRecordingDeviceVolume(volume) == 0; }

bool CAgoraMicDevices::testMicrophone(bool start) {
  if (!m_manager) return false;
  if (!start) {
    // The flag is cleared before the engine answers, so it reads false even if stopping failed.
    m_testing = false;
    return m_manager->stopRecordingDeviceTest() == 0;
  }
  void* inter = nullptr;
  // Volume indication (interval 500, smoothing 2) is set before the test when the parameter
  // interface can be had; without it the test still starts.
  if (m_engine && m_engine->queryInterface(agora::rtc::kParameterInterface, &inter) == 0 && inter) {
    auto* parameter = static_cast<agora::rtc::IRtcEngineParameter*>(inter);
    parameter->setObject(agoraparams::kVolumeIndicationKey, agoraparams::volumeIndication(500, 2).c_str());
    parameter->release();
  }
  m_testing = m_manager->startRecordingDeviceTest(1000) == 0;
  return m_testing;
}
