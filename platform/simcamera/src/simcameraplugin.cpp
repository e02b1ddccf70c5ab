/*
 * Serves Qt Multimedia. It creates a fresh camera service for each request and answers device
 * queries from the offered camera list, which is reread on every call.
 */
#include "simcameraplugin.h"

#include "simcameralist.h"
#include "simcameraservice.h"

namespace simcamera {

QMediaService* Plugin::create(const QString& key) {
  return key == QLatin1String(Q_MEDIASERVICE_CAMERA) ? new CameraService() : nullptr;
}

// A service stays with the caller until it is handed back here.
void Plugin::release(QMediaService* service) { delete service; }

QList<QByteArray> Plugin::devices(const QByteArray& service) const {
  QList<QByteArray> ids;
  if (service != Q_MEDIASERVICE_CAMERA) return ids;
  for (const Camera& camera : offeredCameras()) ids.append(camera.id);
  return ids;
}

QString Plugin::deviceDescription(const QByteArray& service, const QByteArray& device) {
  if (service != Q_MEDIASERVICE_CAMERA) return QString();
  for (const Camera& camera : offeredCameras()) {
    if (camera.id == device) return camera.description;
  }
  return QString();
}

QByteArray Plugin::defaultDevice(const QByteArray& service) const {
  const QList<QByteArray> ids = devices(service);
  // With no offered cameras the default is an empty id.
  return ids.isEmpty() ? QByteArray() : ids.first();
}

}  // namespace simcamera
