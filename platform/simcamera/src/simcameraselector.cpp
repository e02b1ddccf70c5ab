/*
 * Answers QCamera's device questions by index into the offered camera list, which is reread on
 * each call, and remembers the selected index.
 */
#include "simcameraselector.h"

#include "simcameralist.h"

namespace simcamera {

int Selector::deviceCount() const { return offeredCameras().size(); }

QString Selector::deviceName(int index) const {
  const QList<Camera> cameras = offeredCameras();
  return index >= 0 && index < cameras.size() ? QString::fromLatin1(cameras.at(index).id) : QString();
}

QString Selector::deviceDescription(int index) const {
  const QList<Camera> cameras = offeredCameras();
  return index >= 0 && index < cameras.size() ? cameras.at(index).description : QString();
}

int Selector::patternVariant() const {
  const QList<Camera> cameras = offeredCameras();
  // If the list has shrunk below the selection, pattern variant 0 is used.
  return selected_ >= 0 && selected_ < cameras.size() ? cameras.at(selected_).patternVariant : 0;
}

void Selector::setSelectedDevice(int index) {
  if (index < 0 || index >= deviceCount() || index == selected_) return;
  selected_ = index;
  // Both the index signal and the name signal fire, in that order.
  emit selectedDeviceChanged(index);
  emit selectedDeviceChanged(deviceName(index));
}

}  // namespace simcamera
