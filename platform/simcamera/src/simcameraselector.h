#pragma once

#include <QVideoDeviceSelectorControl>

// Which simulated camera a service shows; QCamera selects the one of its QCameraInfo here.
namespace simcamera {

class Selector : public QVideoDeviceSelectorControl {
  Q_OBJECT

 public:
  explicit Selector(QObject* parent = nullptr) : QVideoDeviceSelectorControl(parent) {}

  int deviceCount() const override;
  QString deviceName(int index) const override;
  QString deviceDescription(int index) const override;
  int defaultDevice() const override { return 0; }
  int selectedDevice() const override { return selected_; }
  int patternVariant() const;

 public slots:
  void setSelectedDevice(int index) override;

 private:
  int selected_ = 0;
};

}  // namespace simcamera
