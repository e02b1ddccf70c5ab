/*
 * Wraps the engine's audio device manager for playback. create fetches the manager and takes one
 * list of playback devices, and every other call checks those holders before it reaches the
 * manager. create must come first, and the device list is not refreshed after it.
 */
#include "cagoraspeakerdevices.h"

#include "agoradevicelist.h"

#include <vector>

bool CAgoraSpeakerDevices::create(agora::rtc::IRtcEngine* engine) {
  // Closing first means a repeated create drops the previous manager and list before it takes new
  // ones.
  close();
  if (!engine) return false;
  void* inter = nullptr;
  if (engine->queryInterface(agora::rtc::kAudioDeviceManager, &inter) != 0 || !inter) return false;
  m_manager.reset(static_cast<agora::rtc::IAudioDeviceManager*>(inter));
  m_devices.reset(m_manager->enumeratePlaybackDevices());
  // A manager without a list is dropped, so the two are either both held or both empty.
  if (!m_devices) m_manager.reset();
  return m_manager && m_devices;
}

void CAgoraSpeakerDevices::close() {
  m_devices.reset();
  m_manager.reset();
}

bool CAgoraSpeakerDevices::setCurDevice(const QString& id) {
  if (!m_manager || !m_devices) return false;
  return m_manager->setPlaybackDevice(agoradevices::idText(id, agoradevices::kAudioIdSize).constData()) == 0;
}

QString CAgoraSpeakerDevices::curDevice() {
  if (!m_manager) return QString();
  // The engine writes the id into a zero-filled buffer of its device text size.
  std::vector<char> id(agora::rtc::kDeviceTextSize, '\0');
  return m_manager->getPlaybackDevice(id.data()) == 0 ? agoradevices::bufferText(id.data()) : QString();
}

int CAgoraSpeakerDevices::deviceCount() { return agoradevices::count(m_devices.get()); }

bool CAgoraSpeakerDevices::getDevice(int index, QString& name, QString& id) {
  return agoradevices::at(m_devices.get(), index, name, id);
}

int CAgoraSpeakerDevices::getVolume() {
  int volume = 0;
  if (!m_manager || m_manager->getPlaybackDeviceVolume(&volume) != 0) return 0;
  return volume;
}

bool CAgoraSpeakerDevices::setVolume(int volume) {
  return m_manager && m_manager->setPlaybackDeviceVolume(volume) == 0;
}

bool CAgoraSpeakerDevices::testSpeaker(bool start, const QString& filePath) {
  if (!m_manager) return false;
  if (!start) {
    // Cleared before the stop call, so a failed stop still reports that no test is running.
    m_testing = false;
    return m_manager->stopPlaybackDeviceTest() == 0;
  }
  const QByteArray path = filePath.toUtf8();
  // A failed start leaves m_testing false.
  m_testing = m_manager->startPlaybackDeviceTest(path.constData()) == 0;
  return m_testing;
}
