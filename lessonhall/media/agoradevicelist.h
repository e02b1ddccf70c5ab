#pragma once

#include "agorartc/rtcengine.h"

#include <QByteArray>
#include <QString>

// Reading the engine's device lists and writing ids the way its buffers take them.
namespace agoradevices {

// The engine's buffer of an audio device id, terminator included.
constexpr int kAudioIdSize = 128;

// The number of devices in the list; 0 without one.
int count(agora::rtc::IDeviceCollection* devices);
// Name and id of the device at index; false (name and id untouched) for an index not in the list or
// when the list cannot answer.
bool at(agora::rtc::IDeviceCollection* devices, int index, QString& name, QString& id);
// An id's UTF-8 bytes, cut to fit a buffer of size bytes with the terminator, never inside a character.
QByteArray idText(const QString& id, int size);
// A text the engine wrote into a buffer of agora::rtc::kDeviceTextSize bytes.
QString bufferText(const char* buffer);

}  // namespace agoradevices
