/*
 * Implements the interfaces an engine hands out. The parameter methods record and log each call,
 * wrap the value in a Poco Dynamic value and pass key and value to Engine::applyParameter.
 * DeviceCollection copies the catalog's device list for its kind when it is built. The device
 * managers forward selection, volume and device tests to the engine and copy ids into caller
 * buffers of kDeviceTextSize bytes. MediaEngine forwards observer registration.
 */
#include "interfaces.h"

#include "calllog.h"
#include "engine.h"

#include "platform/plaintext.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include <cstring>

namespace agorartc {

using platform::textOrEmpty;

namespace {

// The parsed JSON value of a text; empty when it is no JSON.
std::optional<Poco::Dynamic::Var> parse(const std::string& json) {
  // Any parse failure, whether a Poco or a standard exception, becomes empty, so malformed text
  // turns into an invalid-argument code instead of an exception leaving through the interface.
  try {
    return Poco::JSON::Parser().parse(json);
  } catch (const Poco::Exception&) {
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// Callers' buffers are taken to hold kDeviceTextSize bytes: longer texts are cut to
// kDeviceTextSize - 1 characters and always terminated.
void copyText(const std::string& from, char* to) {
  if (!to) return;
  const size_t count = std::min(from.size(), agora::rtc::kDeviceTextSize - 1);
  std::memcpy(to, from.data(), count);
  to[count] = '\0';
}

}  // namespace

// --- Parameters.

int ParameterInterface::setParameters(const char* parameters) {
  // Recording and logging come before validation, so malformed texts also appear in the call
  // record and the log.
  recordCall("setParameters", {textOrEmpty(parameters)});
  engine_.log().write("setParameters", textOrEmpty(parameters));
  const auto value = parse(textOrEmpty(parameters));
  // The top level must be an object: "[1,2]", "" or "not json" are refused before any key is
  // applied.
  if (!value || value->type() != typeid(Poco::JSON::Object::Ptr)) return -agora::rtc::kErrInvalidArgument;
  const auto object = value->extract<Poco::JSON::Object::Ptr>();
  int result = 0;
  std::vector<std::string> names;
  object->getNames(names);
  // Every key is applied even after one fails, and the result is the last nonzero code. With one
  // valid and one invalid key, the valid one stays applied and the call still reports failure.
  for (const std::string& name : names) {
    const int one = engine_.applyParameter(name, object->get(name));
    if (one != 0) result = one;
  }
  return result;
}

int ParameterInterface::setObject(const char* key, const char* value) {
  recordCall("setObject", {textOrEmpty(key), textOrEmpty(value)});
  engine_.log().write("setObject", textOrEmpty(key) + " " + textOrEmpty(value));
  const auto parsed = parse(textOrEmpty(value));
  // The value must parse to a JSON object, so keys that take a plain number or bool cannot be set
  // through setObject.
  if (!key || !parsed || parsed->type() != typeid(Poco::JSON::Object::Ptr)) return -agora::rtc::kErrInvalidArgument;
  return engine_.applyParameter(key, *parsed);
}

int ParameterInterface::setBool(const char* key, bool value) {
  recordCall("setBool", {textOrEmpty(key), value ? "true" : "false"});
  engine_.log().write("setBool", textOrEmpty(key) + " " + (value ? "true" : "false"));
  if (!key) return -agora::rtc::kErrInvalidArgument;
  // Wrapped as a Var holding bool, which boolOf accepts directly; integer keys reject it because
  // intOf takes only integers and numbers.
  return engine_.applyParameter(key, Poco::Dynamic::Var(value));
}

int ParameterInterface::setInt(const char* key, int value) {
  recordCall("setInt", {textOrEmpty(key), std::to_string(value)});
  engine_.log().write("setInt", textOrEmpty(key) + " " + std::to_string(value));
  if (!key) return -agora::rtc::kErrInvalidArgument;
  // Wrapped as an integer Var, which both boolOf (nonzero is true) and intOf accept, so setInt
  // serves flag keys and effect ids alike.
  return engine_.applyParameter(key, Poco::Dynamic::Var(value));
}

int ParameterInterface::setUInt(const char* key, unsigned int value) {
  recordCall("setUInt", {textOrEmpty(key), std::to_string(value)});
  engine_.log().write("setUInt", textOrEmpty(key) + " " + std::to_string(value));
  if (!key) return -agora::rtc::kErrInvalidArgument;
  return engine_.applyParameter(key, Poco::Dynamic::Var(value));
}

int ParameterInterface::setString(const char* key, const char* value) {
  recordCall("setString", {textOrEmpty(key), textOrEmpty(value)});
  engine_.log().write("setString", textOrEmpty(key) + " " + textOrEmpty(value));
  if (!key || !value) return -agora::rtc::kErrInvalidArgument;
  // Wrapped as a string Var; only keys that read a string value accept it, and flag or integer
  // keys refuse it.
  return engine_.applyParameter(key, Poco::Dynamic::Var(std::string(value)));
}

int ParameterInterface::convertPath(const char* filePath, char* converted, size_t size) {
  return engine_.convertPath(filePath, converted, size);
}

// --- Devices.

DeviceCollection::DeviceCollection(Engine& engine, rtcsim::DeviceKind kind)
    : engine_(engine), kind_(kind), devices_(rtcsim::DeviceCatalog::instance().devices(kind)) {}

// Counts the copy taken at construction, so devices plugged or unplugged later change only
// collections made afterwards.
int DeviceCollection::getCount() { return static_cast<int>(devices_.size()); }

int DeviceCollection::getDevice(int index, char* deviceName, char* deviceId) {
  // An out-of-range index or a null buffer returns before either buffer is written, so callers'
  // buffers keep their contents.
  if (index < 0 || index >= getCount() || !deviceName || !deviceId) return -agora::rtc::kErrInvalidArgument;
  copyText(devices_[static_cast<size_t>(index)].name, deviceName);
  copyText(devices_[static_cast<size_t>(index)].id, deviceId);
  return 0;
}

// Checks nothing against the copied list; the engine decides whether the id is valid for this
// kind.
int DeviceCollection::setDevice(const char* deviceId) { return engine_.selectDevice(kind_, deviceId); }

// Each enumeration returns a new collection owned by the caller, who frees it with release().
agora::rtc::IDeviceCollection* AudioDeviceManager::enumeratePlaybackDevices() {
  return new DeviceCollection(engine_, rtcsim::DeviceKind::Speaker);
}
agora::rtc::IDeviceCollection* AudioDeviceManager::enumerateRecordingDevices() {
  return new DeviceCollection(engine_, rtcsim::DeviceKind::Microphone);
}
int AudioDeviceManager::setPlaybackDevice(const char* deviceId) {
  return engine_.selectDevice(rtcsim::DeviceKind::Speaker, deviceId);
}
int AudioDeviceManager::setRecordingDevice(const char* deviceId) {
  return engine_.selectDevice(rtcsim::DeviceKind::Microphone, deviceId);
}
int AudioDeviceManager::getPlaybackDevice(char* deviceId) {
  // Only the null check is done here; the current id comes from the engine and is cut to the
  // buffer size by copyText.
  if (!deviceId) return -agora::rtc::kErrInvalidArgument;
  copyText(engine_.currentDevice(rtcsim::DeviceKind::Speaker), deviceId);
  return 0;
}
int AudioDeviceManager::getRecordingDevice(char* deviceId) {
  if (!deviceId) return -agora::rtc::kErrInvalidArgument;
  copyText(engine_.currentDevice(rtcsim::DeviceKind::Microphone), deviceId);
  return 0;
}
int AudioDeviceManager::setPlaybackDeviceVolume(int volume) {
  return engine_.setDeviceVolume(rtcsim::DeviceKind::Speaker, volume);
}
int AudioDeviceManager::getPlaybackDeviceVolume(int* volume) {
  return engine_.deviceVolume(rtcsim::DeviceKind::Speaker, volume);
}
int AudioDeviceManager::setRecordingDeviceVolume(int volume) {
  return engine_.setDeviceVolume(rtcsim::DeviceKind::Microphone, volume);
}
int AudioDeviceManager::getRecordingDeviceVolume(int* volume) {
  return engine_.deviceVolume(rtcsim::DeviceKind::Microphone, volume);
}
int AudioDeviceManager::startPlaybackDeviceTest(const char* path) { return engine_.startPlaybackTest(path); }
int AudioDeviceManager::stopPlaybackDeviceTest() { return engine_.stopPlaybackTest(); }
int AudioDeviceManager::startRecordingDeviceTest(int intervalMs) { return engine_.startRecordingTest(intervalMs); }
int AudioDeviceManager::stopRecordingDeviceTest() { return engine_.stopRecordingTest(); }

agora::rtc::IDeviceCollection* VideoDeviceManager::enumerateVideoDevices() {
  return new DeviceCollection(engine_, rtcsim::DeviceKind::Camera);
}
int VideoDeviceManager::setDevice(const char* deviceId) {
  return engine_.selectDevice(rtcsim::DeviceKind::Camera, deviceId);
}
int VideoDeviceManager::getDevice(char* deviceId) {
  if (!deviceId) return -agora::rtc::kErrInvalidArgument;
  copyText(engine_.currentDevice(rtcsim::DeviceKind::Camera), deviceId);
  return 0;
}
// The view is not used: the test turns video on and then starts the engine's preview, whose result
// is returned.
int VideoDeviceManager::startDeviceTest(agora::rtc::view_t) {
  engine_.enableVideo();
  return engine_.startPreview();
}
int VideoDeviceManager::stopDeviceTest() { return engine_.stopPreview(); }

// --- Media.

int MediaEngine::registerAudioFrameObserver(agora::media::IAudioFrameObserver* observer) {
  // Passes the observer straight to the engine, so a null observer reaches the engine's unregister
  // handling.
  return engine_.registerAudioObserver(observer);
}
int MediaEngine::registerVideoFrameObserver(agora::media::IVideoFrameObserver* observer) {
  return engine_.registerVideoObserver(observer);
}

}  // namespace agorartc
