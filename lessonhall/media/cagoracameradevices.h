#pragma once

#include "agorainterfaceholder.h"

#include "agorartc/rtcengine.h"

#include <QString>

// The engine's cameras: the list taken at create, selection by id and the preview test. Usable once
// create answered true; before that (or after close) every operation answers false, 0 or an empty text.
class CAgoraCameraDevices {
 public:
  CAgoraCameraDevices() = default;
  CAgoraCameraDevices(const CAgoraCameraDevices&) = delete;
  CAgoraCameraDevices& operator=(const CAgoraCameraDevices&) = delete;

  // Takes the video device manager of the engine and its camera list; false for a null engine or when
  // either cannot be had.
  bool create(agora::rtc::IRtcEngine* engine);
  void close();

  // The id at most 259 bytes of UTF-8.
  bool setCurDevice(const QString& id);
  int deviceCount();
  // False for an index outside the list, leaving name and id as they were.
  bool getDevice(int index, QString& name, QString& id);
  QString curDevice();
  // Shows the local picture in the window (through the engine wrapper), or stops it.
  bool testCamera(bool start, int view);
  bool isTesting() const { return m_testing; }

 private:
  AgoraInterfaceHolder<agora::rtc::IVideoDeviceManager> m_manager;
  AgoraInterfaceHolder<agora::rtc::IDeviceCollection> m_devices;
  bool m_testing = false;
};
