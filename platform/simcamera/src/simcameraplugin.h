#pragma once

#include <QMediaServiceProviderPlugin>

// The plugin Qt Multimedia loads from "mediaservice/": the camera service, the offered cameras and their
// descriptions.
namespace simcamera {

class Plugin : public QMediaServiceProviderPlugin,
               public QMediaServiceSupportedDevicesInterface,
               public QMediaServiceDefaultDeviceInterface {
  Q_OBJECT
  Q_INTERFACES(QMediaServiceSupportedDevicesInterface)
  Q_INTERFACES(QMediaServiceDefaultDeviceInterface)
  Q_PLUGIN_METADATA(IID "org.qt-project.qt.mediaserviceproviderfactory/5.0" FILE "../simcamera.json")

 public:
  QMediaService* create(const QString& key) override;
  void release(QMediaService* service) override;

  QList<QByteArray> devices(const QByteArray& service) const override;
  QString deviceDescription(const QByteArray& service, const QByteArray& device) override;
  QByteArray defaultDevice(const QByteArray& service) const override;
};

}  // namespace simcamera
