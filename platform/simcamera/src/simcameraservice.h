#pragma once

#include <QMediaService>

// One simulated camera as QCamera uses it: its state, its device choice and its viewfinder output.
namespace simcamera {

class CameraControl;
class Renderer;
class Selector;

class CameraService : public QMediaService {
  Q_OBJECT

 public:
  explicit CameraService(QObject* parent = nullptr);
  ~CameraService() override;

  QMediaControl* requestControl(const char* name) override;
  void releaseControl(QMediaControl* control) override;

 private:
  Renderer* renderer_;
  Selector* selector_;
  CameraControl* control_;
};

}  // namespace simcamera
