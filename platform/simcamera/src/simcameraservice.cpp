/*
 * Bundles one renderer, selector and camera control, all children of the service, and hands them
 * out by interface id.
 */
#include "simcameraservice.h"

#include "simcameracontrol.h"
#include "simcamerarenderer.h"
#include "simcameraselector.h"

#include <cstring>

namespace simcamera {

CameraService::CameraService(QObject* parent)
    : QMediaService(parent),
      renderer_(new Renderer(this)),
      selector_(new Selector(this)),
      control_(new CameraControl(renderer_, selector_, this)) {}

// Unloading here stops the clock and the surface while the renderer still exists, because children
// are deleted only after this body.
CameraService::~CameraService() { control_->setState(QCamera::UnloadedState); }

QMediaControl* CameraService::requestControl(const char* name) {
  // Repeated requests return the same object.
  if (std::strcmp(name, QCameraControl_iid) == 0) return control_;
  if (std::strcmp(name, QVideoDeviceSelectorControl_iid) == 0) return selector_;
  if (std::strcmp(name, QVideoRendererControl_iid) == 0) return renderer_;
  return nullptr;
}

void CameraService::releaseControl(QMediaControl* control) {
  // The viewfinder went away: the clock stops at its next tick.
  if (control == renderer_) renderer_->setSurface(nullptr);
}

}  // namespace simcamera
