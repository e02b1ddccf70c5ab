#pragma once

#include <QCameraControl>
#include <QTimer>

#include <cstdint>

// The simulated camera's state and its frame clock: while active it presents a 320 x 240 RGB32 picture of
// the selected camera's pattern to the renderer's surface 15 times a second. The surface is started once
// per activation; a surface that stops (a refused frame) gets no more pictures until the next start.
// GUI thread only.
namespace simcamera {

class Renderer;
class Selector;

class CameraControl : public QCameraControl {
  Q_OBJECT

 public:
  CameraControl(Renderer* renderer, Selector* selector, QObject* parent = nullptr);
  ~CameraControl() override;

  QCamera::State state() const override { return state_; }
  void setState(QCamera::State state) override;
  QCamera::Status status() const override { return status_; }
  QCamera::CaptureModes captureMode() const override { return captureMode_; }
  void setCaptureMode(QCamera::CaptureModes mode) override;
  bool isCaptureModeSupported(QCamera::CaptureModes mode) const override;
  bool canChangeProperty(PropertyChangeType changeType, QCamera::Status status) const override;

 private:
  void setStatus(QCamera::Status status);
  void startSurface();
  void stopSurface();
  void presentFrame();

  Renderer* renderer_;
  Selector* selector_;
  QTimer clock_;
  QCamera::State state_ = QCamera::UnloadedState;
  QCamera::Status status_ = QCamera::UnloadedStatus;
  QCamera::CaptureModes captureMode_ = QCamera::CaptureViewfinder;
  uint32_t frameNumber_ = 0;
};

}  // namespace simcamera
