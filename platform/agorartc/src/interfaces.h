/*
 * Declares the small objects an engine hands out by interface id. Each holds only a reference to
 * its Engine and forwards to it. Each has a private destructor and a release() that deletes the
 * object, so it can only be created with new and freed through release(). DeviceCollection also
 * keeps its device kind and a copy of that kind's device list.
 */
#pragma once

#include "agorartc/mediaengine.h"
#include "agorartc/rtcengine.h"

#include "rtcsim/devices.h"

#include <vector>

namespace agorartc {

// A forward declaration is enough because the classes hold only a reference; the .cpp includes
// engine.h.
class Engine;

// The interfaces an engine hands out by id. Each is a small object over its engine, freed by its
// release(); it must not outlive the engine.
class ParameterInterface final : public agora::rtc::IRtcEngineParameter {
 public:
  explicit ParameterInterface(Engine& engine) : engine_(engine) {}
  // Deletes the object, so the caller must not touch it after release().
  void release() override { delete this; }
  int setParameters(const char* parameters) override;
  int setObject(const char* key, const char* value) override;
  int setBool(const char* key, bool value) override;
  int setInt(const char* key, int value) override;
  int setUInt(const char* key, unsigned int value) override;
  int setString(const char* key, const char* value) override;
  int convertPath(const char* filePath, char* converted, size_t size) override;

 private:
  // Private, so neither a stack instance nor a plain delete compiles outside the class; release()
  // is the only way to free it.
  ~ParameterInterface() override = default;
  // A reference, not ownership: the engine must outlive every interface object taken from it.
  Engine& engine_;
};

class DeviceCollection final : public agora::rtc::IDeviceCollection {
 public:
  DeviceCollection(Engine& engine, rtcsim::DeviceKind kind);
  int getCount() override;
  int getDevice(int index, char* deviceName, char* deviceId) override;
  int setDevice(const char* deviceId) override;
  void release() override { delete this; }

 private:
  ~DeviceCollection() override = default;
  Engine& engine_;
  // Tells setDevice which device kind the engine should select.
  rtcsim::DeviceKind kind_;
  // A copy of the catalog's list at construction; later catalog changes do not reach it.
  std::vector<rtcsim::Device> devices_;
};

class AudioDeviceManager final : public agora::rtc::IAudioDeviceManager {
 public:
  explicit AudioDeviceManager(Engine& engine) : engine_(engine) {}
  agora::rtc::IDeviceCollection* enumeratePlaybackDevices() override;
  agora::rtc::IDeviceCollection* enumerateRecordingDevices() override;
  int setPlaybackDevice(const char* deviceId) override;
  int setRecordingDevice(const char* deviceId) override;
  int getPlaybackDevice(char* deviceId) override;
  int getRecordingDevice(char* deviceId) override;
  int setPlaybackDeviceVolume(int volume) override;
  int getPlaybackDeviceVolume(int* volume) override;
  int setRecordingDeviceVolume(int volume) override;
  int getRecordingDeviceVolume(int* volume) override;
  int startPlaybackDeviceTest(const char* testAudioFilePath) override;
  int stopPlaybackDeviceTest() override;
  int startRecordingDeviceTest(int indicationIntervalMs) override;
  int stopRecordingDeviceTest() override;
  void release() override { delete this; }

 private:
  ~AudioDeviceManager() override = default;
  Engine& engine_;
};

class VideoDeviceManager final : public agora::rtc::IVideoDeviceManager {
 public:
  explicit VideoDeviceManager(Engine& engine) : engine_(engine) {}
  agora::rtc::IDeviceCollection* enumerateVideoDevices() override;
  int setDevice(const char* deviceId) override;
  int getDevice(char* deviceId) override;
  int startDeviceTest(agora::rtc::view_t view) override;
  int stopDeviceTest() override;
  void release() override { delete this; }

 private:
  ~VideoDeviceManager() override = default;
  Engine& engine_;
};

class MediaEngine final : public agora::media::IMediaEngine {
 public:
  explicit MediaEngine(Engine& engine) : engine_(engine) {}
  void release() override { delete this; }
  int registerAudioFrameObserver(agora::media::IAudioFrameObserver* observer) override;
  int registerVideoFrameObserver(agora::media::IVideoFrameObserver* observer) override;

 private:
  ~MediaEngine() override = default;
  Engine& engine_;
};

}  // namespace agorartc
