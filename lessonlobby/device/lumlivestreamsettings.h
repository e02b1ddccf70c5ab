#pragma once

#include <QObject>
#include <QString>

// The devices and volumes chosen in the device test, and whether the test was passed, kept in the data
// folder's "config.ini" from one launcher run to the next. Loaded when the instance is made, all six values
// written back on every change and once more at the end. GUI thread only.
class LumLiveStreamSettings : public QObject {
  Q_OBJECT

 public:
  static LumLiveStreamSettings* instance();
  ~LumLiveStreamSettings() override;

  bool devicePassTest() const { return m_devicePassTest != 0; }
  int audioValue() const { return m_audioValue; }
  QString audioId() const { return m_audioId; }
  int microphoneValue() const { return m_microphoneValue; }
  QString microphoneId() const { return m_microphoneId; }
  QString cameraId() const { return m_cameraId; }
  QString snapshotFolder() const { return m_snapshotFolder; }

  void setDevicePassTest(bool passed);
  void setAudioId(const QString& id);
  void setAudioValue(int value);
  void setMicrophoneId(const QString& id);
  void setMicrophoneValue(int value);
  void setCameraId(const QString& id);

 private:
  LumLiveStreamSettings();
  static void destroy();
  void load();
  void save();

  int m_devicePassTest = 0;
  int m_audioValue = 0;
  QString m_audioId;
  int m_microphoneValue = 0;
  QString m_microphoneId;
  QString m_cameraId;
  QString m_snapshotFolder;
};
