#pragma once

#include <QOpenGLWidget>

namespace client {

class OffscreenRenderer;

// The OpenGL surface of an off-screen window in the OpenGL render modes: it covers its window, takes no
// input (the window under it does). A frame draws the renderer's texture into the surface while its context
// is current, and the repaint that follows shows it; the surface draws the texture itself only when its
// picture was lost (first show, new size). Its context is made at its first show; frames before that
// went nowhere, so the renderer is told when the context is there.
class OsrGlSurface : public QOpenGLWidget {
 public:
  OsrGlSurface(OffscreenRenderer* renderer, QWidget* window);
  ~OsrGlSurface() override;

  // The renderer is going first.
  void forget() { renderer_ = nullptr; }
  // The picture now holds the last frame.
  void markDrawn() { stale_ = false; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void initializeGL() override;
  void resizeGL(int width, int height) override;
  void paintGL() override;

 private:
  OffscreenRenderer* renderer_;
  bool stale_ = true;
};

}  // namespace client
