/*
 * Gives the page bridge one process-wide device object that passes every device query, selection
 * and test to a single xDtDevice it owns. instance() makes the object on first use under a mutex
 * and registers destroy() to run at process end. destroy() takes the pointer out and deletes the
 * object, and its destructor deletes the xDtDevice with it. Each forward returns an empty list, an
 * empty string or false when there is no device, instead of calling through.
 */
#include "devicesetting.h"

#include "processend.h"
#include "xdtdevice.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<DeviceSetting*> g_deviceSetting{nullptr};
std::mutex g_deviceSettingMutex;

}  // namespace

DeviceSetting* DeviceSetting::instance() {
  // Fast path with no lock once the object exists; the second check under the mutex stops two
  // first callers from both creating an object and both registering destroy.
  if (DeviceSetting* existing = g_deviceSetting.load()) return existing;
  std::lock_guard<std::mutex> lock(g_deviceSettingMutex);
  if (!g_deviceSetting.load()) {
    g_deviceSetting.store(new DeviceSetting());
    lobby::destroyAtProcessEnd(&DeviceSetting::destroy);
  }
  return g_deviceSetting.load();
}

// exchange leaves the pointer null, so a second call deletes nothing and a later instance() makes
// and registers a fresh object.
void DeviceSetting::destroy() { delete g_deviceSetting.exchange(nullptr); }

DeviceSetting::DeviceSetting() : m_device(new xDtDevice()) {}

DeviceSetting::~DeviceSetting() { delete m_device; }

void DeviceSetting::initDevices() {
  // Until this runs, the id and volume queries return empty or default values and the audio tests
  // fail, because they read the lists and the interface it builds.
  if (m_device) m_device->initDevices();
}
QJsonArray DeviceSetting::microphoneList() const { return m_device ? m_device->microphoneList() : QJsonArray(); }
QJsonArray DeviceSetting::speakerList() const { return m_device ? m_device->speakerList() : QJsonArray(); }
QJsonArray DeviceSetting::cameraList() const { return m_device ? m_device->cameraList() : QJsonArray(); }
QString DeviceSetting::microphoneId() { return m_device ? m_device->microphoneId() : QString(); }
QString DeviceSetting::speakerId() { return m_device ? m_device->speakerId() : QString(); }
QString DeviceSetting::cameraId() const { return m_device ? m_device->cameraId() : QString(); }
QString DeviceSetting::cameraName() const { return m_device ? m_device->cameraName() : QString(); }
QString DeviceSetting::speakerVolume() { return m_device ? m_device->speakerVolume() : QString(); }
QString DeviceSetting::microphoneVolume() { return m_device ? m_device->microphoneVolume() : QString(); }
bool DeviceSetting::setMicrophone(const QString& id) { return m_device && m_device->setMicrophone(id); }
bool DeviceSetting::setSpeaker(const QString& id) { return m_device && m_device->setSpeaker(id); }
bool DeviceSetting::setCamera(const QString& id) { return m_device && m_device->setCamera(id); }
bool DeviceSetting::setMicrophoneVolume(const QString& volume) {
  return m_device && m_device->setMicrophoneVolume(volume);
}
bool DeviceSetting::setSpeakerVolume(const QString& volume) { return m_device && m_device->setSpeakerVolume(volume); }
bool DeviceSetting::micTest(bool on) { return m_device && m_device->micTest(on); }
bool DeviceSetting::speakerTest(bool on) { return m_device && m_device->speakerTest(on); }
void DeviceSetting::cameraTest(int width, int height) {
  if (m_device) m_device->cameraTest(width, height);
}
void DeviceSetting::stopTests() {
  if (m_device) m_device->stopTests();
}
