#include "devicescatalog.h"
#include "platform/outsidejson.h"

#include <QAudioDeviceInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <cstring>

namespace avtoolkit {

namespace {

std::vector<AudioDevice> devicesOf(const QJsonArray& list) {
  std::vector<AudioDevice> devices;
  for (const QJsonValue& value : list) {
    const QJsonObject device = value.toObject();
    devices.push_back({device.value("id").toString().toStdString(), device.value("name").toString().toStdString()});
  }
  return devices;
}

std::set<int> indexesOf(const QJsonArray& list) {
  std::set<int> indexes;
  for (const QJsonValue& value : list) indexes.insert(value.toInt(-1));
  return indexes;
}

void addMachineDevices(QAudio::Mode mode, std::vector<AudioDevice>* devices, int* defaultIndex) {
  const QString defaultName = (mode == QAudio::AudioInput ? QAudioDeviceInfo::defaultInputDevice()
                                                          : QAudioDeviceInfo::defaultOutputDevice())
                                  .deviceName();
  for (const QAudioDeviceInfo& info : QAudioDeviceInfo::availableDevices(mode)) {
    // Qt's PulseAudio back end lists one nameless null device when no sound server runs: nothing a
    // student could choose or the engine could open.
    if (info.isNull() || info.deviceName().isEmpty()) continue;
    if (info.deviceName() == defaultName) *defaultIndex = static_cast<int>(devices->size());
    // The machine gives one text per device: it serves as id and name.
    devices->push_back({info.deviceName().toStdString(), info.deviceName().toStdString()});
  }
}

// "LUM_RTC_DEVICES"="simulated" puts the RTC stand-ins' simulated devices in place of the machine's; the
// toolkit offers the same microphone and speaker then, so the device test and the classroom agree.
bool simulatedDevicesOnly() {
  const char* value = std::getenv("LUM_RTC_DEVICES");
  return value && std::strcmp(value, "simulated") == 0;
}

}  // namespace

DeviceCatalog deviceCatalogFromJson(const std::string& text) {
  DeviceCatalog catalog;
  const QJsonObject root = platform::readOutsideJson(QByteArray::fromStdString(text)).object();
  catalog.recording = devicesOf(root.value("recording").toArray());
  catalog.playout = devicesOf(root.value("playout").toArray());
  catalog.defaultRecording = root.value("defaultRecording").toInt(0);
  catalog.defaultPlayout = root.value("defaultPlayout").toInt(0);
  catalog.failingRecording = indexesOf(root.value("failingRecording").toArray());
  catalog.failingPlayout = indexesOf(root.value("failingPlayout").toArray());
  catalog.volume = qBound(0, root.value("volume").toInt(100), 100);
  catalog.micLevel = root.contains("micLevel") ? qBound(0, root.value("micLevel").toInt(0), 100) : -1;
  return catalog;
}

DeviceCatalog machineDeviceCatalog() {
  DeviceCatalog catalog;
  if (simulatedDevicesOnly()) {
    catalog.recording.push_back({kSimulatedMicrophone, "Simulated Microphone"});
    catalog.playout.push_back({kSimulatedSpeaker, "Simulated Speaker"});
    return catalog;
  }
  addMachineDevices(QAudio::AudioInput, &catalog.recording, &catalog.defaultRecording);
  addMachineDevices(QAudio::AudioOutput, &catalog.playout, &catalog.defaultPlayout);
  return catalog;
}

DeviceCatalog loadDeviceCatalog() {
  const char* file = std::getenv("AVTOOLKIT_DEVICES");
  if (!file || !*file) return machineDeviceCatalog();
  QFile json(QString::fromLocal8Bit(file));
  if (!json.open(QIODevice::ReadOnly)) return DeviceCatalog{};
  return deviceCatalogFromJson(json.readAll().toStdString());
}

}  // namespace avtoolkit
