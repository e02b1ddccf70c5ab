/*
 * Drives a simulated camera's viewfinder. setState reports the new state, then the status. On
 * activation it starts the renderer's surface at 320 x 240 RGB32 and a repeating timer. Each tick
 * presents the selected camera's pattern with a rising frame number. A tick that finds the surface
 * gone or stopped halts the timer, and only startSurface restarts it.
 */
#include "simcameracontrol.h"

#include "simcamerapicture.h"
#include "simcamerarenderer.h"
#include "simcameraselector.h"

#include <QVideoFrame>
#include <QVideoSurfaceFormat>

namespace simcamera {

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// Integer division gives 66 ms, so the clock runs slightly above 15 frames a second.
constexpr int kFrameIntervalMs = 1000 / 15;

}  // namespace

CameraControl::CameraControl(Renderer* renderer, Selector* selector, QObject* parent)
    : QCameraControl(parent), renderer_(renderer), selector_(selector) {
  clock_.setInterval(kFrameIntervalMs);
  connect(&clock_, &QTimer::timeout, this, &CameraControl::presentFrame);
}

// The service stops the camera while its renderer still exists; only the clock is left here.
CameraControl::~CameraControl() { clock_.stop(); }

void CameraControl::setState(QCamera::State state) {
  if (state == state_) {
    // Started again while active: a viewfinder that stopped on its own gets pictures again.
    if (state == QCamera::ActiveState && !clock_.isActive()) startSurface();
    return;
  }
  state_ = state;
  emit stateChanged(state);
  if (state == QCamera::ActiveState) {
    setStatus(QCamera::ActiveStatus);
    startSurface();
  } else {
    stopSurface();
    setStatus(state == QCamera::LoadedState ? QCamera::LoadedStatus : QCamera::UnloadedStatus);
  }
}

void CameraControl::setStatus(QCamera::Status status) {
  if (status == status_) return;
  status_ = status;
  emit statusChanged(status);
}

void CameraControl::setCaptureMode(QCamera::CaptureModes mode) {
  if (mode == captureMode_ || !isCaptureModeSupported(mode)) return;
  captureMode_ = mode;
  emit captureModeChanged(mode);
}

bool CameraControl::isCaptureModeSupported(QCamera::CaptureModes mode) const {
  return mode == QCamera::CaptureViewfinder || mode == QCamera::CaptureStillImage;
}

bool CameraControl::canChangeProperty(PropertyChangeType, QCamera::Status) const { return true; }

void CameraControl::startSurface() {
  QAbstractVideoSurface* surface = renderer_->surface();
  // With no surface attached yet the clock is not started and no error is reported.
  if (!surface) return;
  if (!surface->supportedPixelFormats().contains(QVideoFrame::Format_RGB32)) {
    emit error(QCamera::CameraError, QStringLiteral("the viewfinder takes no RGB32 pictures"));
    return;
  }
  // An already active surface is reused as it is; only an inactive one is started with the fixed
  // size and format.
  if (!surface->isActive() && !surface->start(QVideoSurfaceFormat(QSize(kWidth, kHeight), QVideoFrame::Format_RGB32))) {
    emit error(QCamera::CameraError, QStringLiteral("the viewfinder refused the picture format"));
    return;
  }
  clock_.start();
  // The first picture goes out at once instead of one interval later.
  presentFrame();
}

void CameraControl::stopSurface() {
  clock_.stop();
  if (QAbstractVideoSurface* surface = renderer_->surface(); surface && surface->isActive()) surface->stop();
}

void CameraControl::presentFrame() {
  QAbstractVideoSurface* surface = renderer_->surface();
  if (!surface || !surface->isActive()) {
    clock_.stop();
    return;
  }
  // Post-increment: the control's first picture carries frame 0, and stopping never resets the
  // count.
  surface->present(QVideoFrame(patternPicture(kWidth, kHeight, selector_->patternVariant(), frameNumber_++)));
}

}  // namespace simcamera
