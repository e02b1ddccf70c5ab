#pragma once

#include "avtoolkit/audiodevices.h"

#include <QJsonArray>
#include <QString>

class XCamera;

// The device test over the audio toolkit and the camera preview: device lists, chosen devices, the volume
// and the three tests. The toolkit's test events arrive on its threads and only publish bus events
// ("deviceVolumn", "MediaPlayerStop"). Everything else runs on the GUI thread.
class xDtDevice : public ILUMDeviceEvent {
 public:
  xDtDevice();
  ~xDtDevice() override;

  void initDevices();
  QJsonArray microphoneList() const { return m_microphones; }
  QJsonArray speakerList() const { return m_speakers; }
  QJsonArray cameraList() const { return m_cameras; }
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
  XCamera* camera() const { return m_camera; }

  /* ILUMDeviceEvent */
  void onRecordingDeviceChanged() override {}
  void onPlayoutDeviceChanged() override {}
  void onPlayoutTestProgress(int) override {}
  void onPlayoutTestEnd() override;
  void onRecordingTestEnd() override {}
  void onMicLevel(int level) override;

 private:
  void release();
  bool playSound(const QString& path);
  static int positionOf(const QJsonArray& list, const QString& id);
  static QString idAt(const QJsonArray& list, int* index);

  ILUMLiveStreamSDKInterface* m_interface = nullptr;
  XCamera* m_camera;
  QJsonArray m_microphones;
  QJsonArray m_speakers;
  QJsonArray m_cameras;
  int m_speakerIndex = 0;
  int m_microphoneIndex = 0;
};
