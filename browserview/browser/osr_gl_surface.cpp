#include "browser/osr_gl_surface.h"

#include "browser/osr_renderer.h"

#include <QEvent>

namespace client {

OsrGlSurface::OsrGlSurface(OffscreenRenderer* renderer, QWidget* window) : QOpenGLWidget(window), renderer_(renderer) {
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  setFocusPolicy(Qt::NoFocus);
  // The picture a frame drew stays for the repaints that show it.
  setUpdateBehavior(QOpenGLWidget::PartialUpdate);
  setGeometry(window->rect());
  window->installEventFilter(this);
}

OsrGlSurface::~OsrGlSurface() {
  // The texture lives in this surface's context, which goes with it.
  if (renderer_) renderer_->ReleaseGl();
}

bool OsrGlSurface::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QOpenGLWidget::eventFilter(watched, event);
}

void OsrGlSurface::initializeGL() {
  stale_ = true;
  if (renderer_) renderer_->OnGlSurfaceReady();
}

void OsrGlSurface::resizeGL(int, int) { stale_ = true; }

void OsrGlSurface::paintGL() {
  if (stale_ && renderer_) renderer_->DrawFrame();
}

}  // namespace client
