#pragma once

#ifndef AVTOOLKIT_API
#define AVTOOLKIT_API __attribute__((visibility("default")))
#endif

// The toolkit's audio device interface: recording and playout devices with their names and ids, the
// chosen devices, one volume, a microphone level test and a speaker test. Names and ids are UTF-8 texts
// of at most 255 bytes. Results are 0 for success unless said otherwise.
//
// The devices are the machine's, or, when the environment variable "AVTOOLKIT_DEVICES" names a JSON file,
// the ones it lists:
//   {"recording": [{"id": "...", "name": "..."}, ...], "playout": [...],
//    "defaultRecording": 0, "defaultPlayout": 0, "failingRecording": [indexes], "failingPlayout": [indexes],
//    "volume": 100, "micLevel": 0}
// A failing index is counted but its query fails. Without a file, "LUM_RTC_DEVICES"="simulated" (as the RTC
// stand-ins read it) lists the simulated microphone "sim-microphone" and speaker "sim-speaker" in place of
// the machine's.

// The caller's receiver of test events. Calls come on the toolkit's own threads.
class ILUMDeviceEvent {
 public:
  virtual void onRecordingDeviceChanged() = 0;
  virtual void onPlayoutDeviceChanged() = 0;
  virtual void onPlayoutTestProgress(int positionMs) = 0;
  // The speaker test came to its end by itself.
  virtual void onPlayoutTestEnd() = 0;
  virtual void onRecordingTestEnd() = 0;
  // The microphone level, 0 to 100, every 100 ms while the microphone test runs.
  virtual void onMicLevel(int level) = 0;

 protected:
  virtual ~ILUMDeviceEvent() = default;
};

class ILUMAudioDevices {
 public:
  virtual int recordingCount() = 0;
  virtual int recordingDevice(int index, char name[256], char id[256]) = 0;
  virtual int playoutCount() = 0;
  virtual int playoutDevice(int index, char name[256], char id[256]) = 0;
  // Plays the file (UTF-8 path) on the playout device; the receiver hears onPlayoutTestEnd when the test
  // ends by itself, after "AVTOOLKIT_PLAYOUT_MS" milliseconds (3000). Fails for a missing file or an
  // unknown device. durationLimitMs and progressIntervalMs are kept for the caller's sake.
  virtual int startPlayoutTest(int playoutIndex, const char* utf8Path, int durationLimitMs, int progressIntervalMs,
                               ILUMDeviceEvent* receiver, int flags) = 0;
  virtual int stopPlayoutTest() = 0;

 protected:
  virtual ~ILUMAudioDevices() = default;
};

class ILUMMicTest {
 public:
  virtual int start(ILUMDeviceEvent* receiver) = 0;
  virtual int stop() = 0;

 protected:
  virtual ~ILUMMicTest() = default;
};

class ILUMDeviceSettings {
 public:
  virtual int setRecordingDevice(int index) = 0;
  virtual int getRecordingDevice(int* index) = 0;  // negative on failure
  virtual int setPlayoutDevice(int index) = 0;
  virtual int getPlayoutDevice(int* index) = 0;
  virtual int setVolume(int volume) = 0;  // 0 to 100
  virtual int getVolume(int* volume) = 0;

 protected:
  virtual ~ILUMDeviceSettings() = default;
};

class ILUMLiveStreamSDKInterface {
 public:
  virtual ILUMAudioDevices* audioDevices() = 0;
  virtual ILUMMicTest* micTest() = 0;
  virtual ILUMDeviceSettings* deviceSettings() = 0;

 protected:
  virtual ~ILUMLiveStreamSDKInterface() = default;
};

// A new interface; Destory stops its tests, releases it and clears the pointer.
AVTOOLKIT_API ILUMLiveStreamSDKInterface* LUMLiveStreamInterfaceCreate();
AVTOOLKIT_API void LUMLiveStreamInterfaceDestory(ILUMLiveStreamSDKInterface** toolkit);

// The level that microphone tests report from now on (0 to 100); the machine's microphone is not metered.
AVTOOLKIT_API void LUMDeviceSetMicLevel(int level);
