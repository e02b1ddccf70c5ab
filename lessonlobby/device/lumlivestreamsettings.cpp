/*
 * Keeps the device-test choices (the passed flag, the audio id and value, the microphone id and
 * value, and the camera id) in memory and mirrors them in the config file through ComFunction's
 * read and write helpers. The single instance is made by the first instance() call under a mutex;
 * it loads the values and makes the snapshot folder. It is deleted at process end through
 * destroy(), and its destructor saves once more. Every setter stores its value and then writes all
 * six back.
 */
#include "lumlivestreamsettings.h"

#include "comfunction.h"
#include "processend.h"

#include <QDir>
#include <QStandardPaths>

#include <atomic>
#include <mutex>

namespace {

std::atomic<LumLiveStreamSettings*> g_streamSettings{nullptr};
std::mutex g_streamSettingsMutex;

// Config section names. The keys are written out at each read and write, so load and save must use
// the same pair for a value to survive a restart.
const char* const kDevice = "device";
const char* const kAudio = "audio";
const char* const kMicrophone = "microphone";
const char* const kCamera = "camera";

}  // namespace

LumLiveStreamSettings* LumLiveStreamSettings::instance() {
  if (LumLiveStreamSettings* existing = g_streamSettings.load()) return existing;
  std::lock_guard<std::mutex> lock(g_streamSettingsMutex);
  if (!g_streamSettings.load()) {
    g_streamSettings.store(new LumLiveStreamSettings());
    lobby::destroyAtProcessEnd(&LumLiveStreamSettings::destroy);
  }
  return g_streamSettings.load();
}

void LumLiveStreamSettings::destroy() { delete g_streamSettings.exchange(nullptr); }

LumLiveStreamSettings::LumLiveStreamSettings() { load(); }

LumLiveStreamSettings::~LumLiveStreamSettings() { save(); }

void LumLiveStreamSettings::load() {
  // A missing key reads as an empty value, which is 0 or "".
  m_devicePassTest = ComFunction::readConfigValue(kDevice, "devicePassTest").toInt();
  m_audioValue = ComFunction::readConfigValue(kAudio, "AudioValue").toInt();
  m_audioId = ComFunction::readConfigValue(kAudio, "AudioId").toString();
  m_microphoneValue = ComFunction::readConfigValue(kMicrophone, "MicrophoneValue").toInt();
  m_microphoneId = ComFunction::readConfigValue(kMicrophone, "MicrophoneId").toString();
  m_cameraId = ComFunction::readConfigValue(kCamera, "CameraId").toString();

  m_snapshotFolder =
      QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/lumora/lumlivetream/snapshot/";
  // mkpath also makes missing parent folders and succeeds when the folder already exists, so this
  // can run on every load.
  QDir().mkpath(m_snapshotFolder);
}

void LumLiveStreamSettings::save() {
  // Any nonzero flag is written as 1, so a 2 found in the file reads back as passed and is stored
  // as 1 on the next save.
  ComFunction::writeConfigValue(kDevice, "devicePassTest", m_devicePassTest != 0 ? 1 : 0);
  ComFunction::writeConfigValue(kAudio, "AudioValue", m_audioValue);
  ComFunction::writeConfigValue(kAudio, "AudioId", m_audioId);
  ComFunction::writeConfigValue(kMicrophone, "MicrophoneValue", m_microphoneValue);
  ComFunction::writeConfigValue(kMicrophone, "MicrophoneId", m_microphoneId);
  ComFunction::writeConfigValue(kCamera, "CameraId", m_cameraId);
}

void LumLiveStreamSettings::setDevicePassTest(bool passed) {
  m_devicePassTest = passed ? 1 : 0;
  // Saving on each change keeps the file current without waiting for the destructor's final save.
  save();
}

void LumLiveStreamSettings::setAudioId(const QString& id) {
  m_audioId = id;
  save();
}

void LumLiveStreamSettings::setAudioValue(int value) {
  m_audioValue = value;
  save();
}

void LumLiveStreamSettings::setMicrophoneId(const QString& id) {
  m_microphoneId = id;
  save();
}

void LumLiveStreamSettings::setMicrophoneValue(int value) {
  m_microphoneValue = value;
  save();
}

void LumLiveStreamSettings::setCameraId(const QString& id) {
  m_cameraId = id;
  save();
}
