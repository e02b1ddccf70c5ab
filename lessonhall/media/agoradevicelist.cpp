/*
 * Reads the engine's device collection with bounds checks into zero-filled buffers, and cuts ids
 * to a buffer size without splitting a UTF-8 character.
 */
#include "agoradevicelist.h"

#include <cstring>
#include <vector>

namespace agoradevices {

int count(agora::rtc::IDeviceCollection* devices) { return devices ? devices->getCount() : 0; }

bool at(agora::rtc::IDeviceCollection* devices, int index, QString& name, QString& id) {
  if (!devices || index < 0 || index >= count(devices)) return false;
  std::vector<char> nameBuffer(agora::rtc::kDeviceTextSize, '\0');
  std::vector<char> idBuffer(agora::rtc::kDeviceTextSize, '\0');
  if (devices->getDevice(index, nameBuffer.data(), idBuffer.data()) != 0) return false;
  name = bufferText(nameBuffer.data());
  id = bufferText(idBuffer.data());
  return true;
}

QByteArray idText(const QString& id, int size) {
  QByteArray bytes = id.toUtf8();
  if (bytes.size() < size) return bytes;
  int end = size - 1;
  while (end > 0 && (static_cast<unsigned char>(bytes.at(end)) & 0xC0) == 0x80) --end;
  bytes.truncate(end);
  return bytes;
}

QString bufferText(const char* buffer) {
  return QString::fromUtf8(buffer, int(strnlen(buffer, agora::rtc::kDeviceTextSize)));
}

}  // namespace agoradevices
