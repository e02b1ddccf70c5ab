#pragma once

#include <QJsonArray>
#include <QString>
#include <QWidget>

class xDtDevice;

// The launcher's device layer for the page bridge: one per process, a widget that is never shown. Every
// operation goes to its xDtDevice. GUI thread only.
class DeviceSetting : public QWidget {
  Q_OBJECT

 public:
  static DeviceSetting* instance();
  ~DeviceSetting() override;

  void initDevices();
  QJsonArray microphoneList() const;
  QJsonArray speakerList() const;
  QJsonArray cameraList() const;
  QString microphoneId();
  QString speakerId();
  QString cameraId() const;
  QString cameraName() const;
  QString speakerVolume();
  QString microphoneVolume();
  bool setMicrophone(const QString& id);
  bool setSpeaker(const QString& id);
  bool setCamera(const QString& id);
  bool setMicrophoneVolume(const QString& volume);
  bool setSpeakerVolume(const QString& volume);
  bool micTest(bool on);
  bool speakerTest(bool on);
  void cameraTest(int width, int height);
  void stopTests();
  xDtDevice* device() const { return m_device; }

 private:
  DeviceSetting();
  static void destroy();

  xDtDevice* m_device;
};
