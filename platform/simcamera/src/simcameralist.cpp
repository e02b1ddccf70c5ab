/*
 * Lists the catalog's simulated cameras in catalog order, but only while real devices are hidden;
 * otherwise the list is empty.
 */
#include "simcameralist.h"

#include "rtcsim/devices.h"

namespace simcamera {

QList<Camera> offeredCameras() {
  QList<Camera> cameras;
  if (!rtcsim::DeviceCatalog::realDevicesHidden()) return cameras;
  for (const rtcsim::Device& device : rtcsim::DeviceCatalog::instance().devices(rtcsim::DeviceKind::Camera)) {
    if (!device.simulated) continue;
    cameras.append({QByteArray::fromStdString(device.id), QString::fromStdString(device.name), device.patternVariant});
  }
  return cameras;
}

}  // namespace simcamera
