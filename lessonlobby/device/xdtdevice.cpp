/*
 * Wraps the live-stream library's device interface and the launcher's camera. initDevices() throws
 * away any earlier interface, creates a new one, reads the microphone and speaker lists and the
 * current indexes from it, and copies XCamera's camera list. release() destroys the interface and
 * clears the lists. Devices are chosen by id, which is turned into a list position. The audio
 * tests pass this object to the library for its callbacks, which publish the mic level and the end
 * of playback on the event bus.
 */
#include "xdtdevice.h"

#include "geosobserverscheduler.h"
#include "xcamera.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <cstring>

namespace {

// describe is one of the interface's per-index query methods, so the same loop builds both the
// recording list and the playout list.
QJsonArray listOf(int count, int (ILUMAudioDevices::*describe)(int, char*, char*), ILUMAudioDevices* devices) {
  QJsonArray list;
  for (int index = 0; index < count; ++index) {
    // Both buffers are zeroed, so a query that writes nothing leaves empty strings.
    char name[256];
    char id[256];
    std::memset(name, 0, sizeof name);
    std::memset(id, 0, sizeof id);
    // A device whose query fails is left out.
    if ((devices->*describe)(index, name, id) != 0) continue;
    list.append(QJsonObject{{"id", QString::fromLocal8Bit(id)}, {"name", QString::fromLocal8Bit(name)}});
  }
  return list;
}

}  // namespace

xDtDevice::xDtDevice() : m_camera(new XCamera()) {}

xDtDevice::~xDtDevice() {
  release();
  delete m_camera;
}

void xDtDevice::release() {
  if (m_interface) LUMLiveStreamInterfaceDestory(&m_interface);
  m_microphones = QJsonArray();
  m_speakers = QJsonArray();
  m_cameras = QJsonArray();
}

void xDtDevice::initDevices() {
  release();
  m_interface = LUMLiveStreamInterfaceCreate();
  if (!m_interface) return;
  ILUMAudioDevices* devices = m_interface->audioDevices();
  m_microphones = listOf(devices->recordingCount(), &ILUMAudioDevices::recordingDevice, devices);
  m_speakers = listOf(devices->playoutCount(), &ILUMAudioDevices::playoutDevice, devices);
  if (m_camera) m_cameras = m_camera->cameraList();
  // The indexes read here are not checked against the lists; idAt checks them when an id is asked
  // for.
  m_interface->deviceSettings()->getRecordingDevice(&m_microphoneIndex);
  m_interface->deviceSettings()->getPlayoutDevice(&m_speakerIndex);
}

QString xDtDevice::idAt(const QJsonArray& list, int* index) {
  // The reset is written back, so an index of 7 in a list of three becomes 0 for later calls; an
  // empty list gives "".
  if (*index < 0 || *index >= list.size()) *index = 0;
  if (list.isEmpty()) return QString();
  return list.at(*index).toObject().value("id").toString();
}

QString xDtDevice::microphoneId() { return idAt(m_microphones, &m_microphoneIndex); }
QString xDtDevice::speakerId() { return idAt(m_speakers, &m_speakerIndex); }
QString xDtDevice::cameraId() const { return m_camera ? m_camera->cameraId() : QString(); }
QString xDtDevice::cameraName() const { return m_camera ? m_camera->cameraName() : QString(); }

QString xDtDevice::speakerVolume() {
  int volume = -1;
  // With no interface the answer is "-1".
  if (m_interface) m_interface->deviceSettings()->getVolume(&volume);
  return QString::number(volume);
}

QString xDtDevice::microphoneVolume() {
  int volume = 0;
  // A missing interface or a failed read gives "0".
  if (!m_interface || m_interface->deviceSettings()->getVolume(&volume) != 0) volume = 0;
  return QString::number(volume);
}

int xDtDevice::positionOf(const QJsonArray& list, const QString& id) {
  for (int position = 0; position < list.size(); ++position) {
    if (list.at(position).toObject().value("id").toString() == id) return position;
  }
  // An unknown id falls back to position 0, so setting an id that is not listed selects the first
  // device.
  return 0;
}

bool xDtDevice::setMicrophone(const QString& id) {
  if (id.isEmpty() || !m_interface) return false;
  const int position = positionOf(m_microphones, id);
  // The index is stored only after the library accepts the change, so a refused change leaves
  // microphoneId() on the old device.
  if (m_interface->deviceSettings()->setRecordingDevice(position) != 0) return false;
  m_microphoneIndex = position;
  return true;
}

bool xDtDevice::setSpeaker(const QString& id) {
  if (!m_interface) return false;
  const int position = positionOf(m_speakers, id);
  if (m_interface->deviceSettings()->setPlayoutDevice(position) != 0) return false;
  m_speakerIndex = position;
  return true;
}

bool xDtDevice::setCamera(const QString& id) {
  if (!m_camera) return false;
  // Always reports success once a camera object exists; an unknown id selects camera 0.
  m_camera->selectCamera(positionOf(m_camera->cameraList(), id));
  return true;
}

bool xDtDevice::setMicrophoneVolume(const QString& volume) {
  return m_interface && m_interface->deviceSettings()->setVolume(volume.toInt()) == 0;
}

bool xDtDevice::setSpeakerVolume(const QString& volume) {
  if (volume.isEmpty()) return false;
  return m_interface && m_interface->deviceSettings()->setVolume(volume.toInt()) == 0;
}

bool xDtDevice::micTest(bool on) {
  if (!m_interface) return false;
  if (on) {
    // The playout test is stopped before the microphone test starts, so only one audio test runs
    // at a time.
    m_interface->audioDevices()->stopPlayoutTest();
    return m_interface->micTest()->start(this) == 0;
  }
  return m_interface->micTest()->stop() == 0;
}

bool xDtDevice::playSound(const QString& path) {
  const QString file =
      path.isEmpty() ? QCoreApplication::applicationDirPath() + "/resources/audio/test.aac" : path;
  // Callers check m_interface before this call. The file name is passed as UTF-8 together with the
  // current speaker index.
  return m_interface->audioDevices()->startPlayoutTest(m_speakerIndex, file.toUtf8().constData(), 10000, 100, this,
                                                       0) == 0;
}

bool xDtDevice::speakerTest(bool on) {
  if (!m_interface) return false;
  if (on) return playSound(QCoreApplication::applicationDirPath() + "/resources/audio/bgSound.aac");
  return m_interface->audioDevices()->stopPlayoutTest() == 0;
}

void xDtDevice::cameraTest(int, int) {
  // Any microphone test is stopped before the preview starts; width and height are not used.
  if (m_interface) m_interface->micTest()->stop();
  if (m_camera) m_camera->startPreview();
}

void xDtDevice::stopTests() {
  if (m_interface) m_interface->micTest()->stop();
  if (m_camera) m_camera->stopPreview();
  if (m_interface) m_interface->audioDevices()->stopPlayoutTest();
  // release() destroys the interface, so after the tests stop the audio calls fail and the lists
  // stay empty until initDevices() runs again.
  release();
}

void xDtDevice::onPlayoutTestEnd() { eosPublish("MediaPlayerStop", QVariantList{QStringLiteral("stop")}); }

// The level is scaled by 255/100 with integer division: 40 becomes 102, and 100 becomes 255.
void xDtDevice::onMicLevel(int level) { eosPublish("deviceVolumn", QVariantList{level * 255 / 100}); }
