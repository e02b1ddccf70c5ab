/*
 * Wraps the engine's video device manager and the camera list it enumerates, both held until close
 * or the next create. Selection and the current id go through the manager, while count and entries
 * read the list through the shared agoradevices helpers. The preview test itself runs through the
 * process's engine wrapper.
 */
#include "cagoracameradevices.h"

#include "agoradevicelist.h"
#include "cagoraobject.h"

#include <vector>

namespace {
// The camera id's buffer, terminator included.
constexpr int kCameraIdSize = 260;
}  // namespace

bool CAgoraCameraDevices::create(agora::rtc::IRtcEngine* engine) {
  // Closing first means a repeated create starts empty, and any early false below leaves both
  // holders empty.
  close();
  if (!engine) return false;
  void* inter = nullptr;
  if (engine->queryInterface(agora::rtc::kVideoDeviceManager, &inter) != 0 || !inter) return false;
  m_manager.reset(static_cast<agora::rtc::IVideoDeviceManager*>(inter));
  m_devices.reset(m_manager->enumerateVideoDevices());
  // Both or neither are held: without a list, the manager is let go too.
  if (!m_devices) m_manager.reset();
  return m_manager && m_devices;
}

void CAgoraCameraDevices::close() {
  m_devices.reset();
  m_manager.reset();
}

bool CAgoraCameraDevices::setCurDevice(const QString& id) {
  if (!m_manager || !m_devices) return false;
  return m_manager->setDevice(agoradevices::idText(id, kCameraIdSize).constData()) == 0;
}

int CAgoraCameraDevices::deviceCount() { return agoradevices::count(m_devices.get()); }

bool CAgoraCameraDevices::getDevice(int index, QString& name, QString& id) {
  return agoradevices::at(m_devices.get(), index, name, id);
}

QString CAgoraCameraDevices::curDevice() {
  if (!m_manager) return QString();
  std::vector<char> id(agora::rtc::kDeviceTextSize, '\0');
  return m_manager->getDevice(id.data()) == 0 ? agoradevices::bufferText(id.data()) : QString();
}

bool CAgoraCameraDevices::testCamera(bool start, int view) {
  if (!m_manager) return false;
  CAgoraObject* agora = CAgoraObject::currentInstance();
  if (!agora) return false;
  const bool done = agora->localPreview(view, start);
  // The flag follows start only when the wrapper succeeded, so a failed stop leaves it true.
  if (done) m_testing = start;
  return done;
}
