#pragma once

#include <QAbstractVideoSurface>
#include <QPointer>
#include <QVideoRendererControl>

// Where the camera's pictures go: the viewfinder surface QCamera hands over.
namespace simcamera {

class Renderer : public QVideoRendererControl {
  Q_OBJECT

 public:
  explicit Renderer(QObject* parent = nullptr) : QVideoRendererControl(parent) {}

  QAbstractVideoSurface* surface() const override { return surface_; }
  void setSurface(QAbstractVideoSurface* surface) override { surface_ = surface; }

 private:
  QPointer<QAbstractVideoSurface> surface_;
};

}  // namespace simcamera
