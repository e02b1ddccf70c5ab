#pragma once

#include "cef/client.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QOpenGLTextureBlitter;

namespace client {

class OsrGlSurface;

// What one off-screen window does with each frame of its browser, by its render mode: draw it into the
// window ("GDI", "GDI+", "CustomGDI+" with a painter; "OpenGL", "CustomOpenGL" as a texture on the window's
// OpenGL surface), hand it to a host window as WM_BROWSER_PAINT ("Custom" to the target itself, the
// "Custom..." drawing modes to the window's parent), or nothing for any other mode.
class OffscreenRenderer {
 public:
  OffscreenRenderer(std::string mode, bool transparent, float scale, int32_t backgroundColor);
  ~OffscreenRenderer();
  OffscreenRenderer(const OffscreenRenderer&) = delete;
  OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

  const std::string& mode() const { return mode_; }
  bool IsCustom() const { return mode_ == "Custom"; }
  bool DrawsWithGdi() const { return mode_ == "GDI" || mode_ == "GDI+" || mode_ == "CustomGDI+"; }
  bool DrawsWithGl() const { return mode_ == "OpenGL" || mode_ == "CustomOpenGL"; }
  // The own window, or the parent in "Custom". The OpenGL modes cover their window with a surface.
  void SetTargetWindow(QWidget* window);
  // How the window asks its browser for the whole view again.
  void SetWholeFrameRequest(std::function<void()> request) { requestWholeFrame_ = std::move(request); }
  // The OpenGL surface has just made its context. Frames that came before had nowhere to go, and a page
  // that does not change sends no other: the whole view is asked for again.
  void OnGlSurfaceReady();
  void SetDeviceScaleFactor(float scale) { scale_ = scale; }

  // One frame, in this order; the buffer is the engine's and valid during the calls only. In the OpenGL
  // modes the surface's context is current from BeginFrame to EndFrame, which shows the frame.
  void BeginFrame();
  void UploadFrame(CefRenderHandler::PaintElementType type, const CefRenderHandler::RectList& dirtyRects,
                   const void* buffer, int width, int height);
  // Draws the texture; with switchContext the surface's repaint does it in its own context.
  void DrawFrame(bool switchContext = false);
  void EndFrame(const CefRenderHandler::RectList& dirtyRects, const void* buffer, int width, int height);

  // The window is going: what the drawing kept for it goes too.
  void ReleaseWindowResources();
  // The texture and what draws it, in the surface's context; safe to call again.
  void ReleaseGl();

  // The last frame drawn into the window by the painter modes, for the window's paint event.
  const QImage& image() const { return image_; }
  // The OpenGL modes' surface, once the window has one.
  OsrGlSurface* glSurface() const;
  // The size of the frame last put into the texture.
  QSize viewSize() const { return QSize(viewWidth_, viewHeight_); }

 private:
  // The surface's context made current for the frame in progress; released by EndFrame.
  struct GlContextScope {
    explicit GlContextScope(OsrGlSurface* surface);
    ~GlContextScope();
    QPointer<OsrGlSurface> surface;
    bool current = false;
  };

  void MakeGlCurrent();
  // True once the surface has a context and this renderer's state in it.
  bool PrepareGl();
  void InitGlState();
  void UpdateTexture(CefRenderHandler::PaintElementType type, const CefRenderHandler::RectList& dirtyRects,
                     const void* buffer, int width, int height);
  void DrawTexturedQuad();
  void BlitBuffer(const CefRenderHandler::RectList& dirtyRects, const void* buffer, int width, int height);
  void SendPaintFrame(QWidget* window, const CefRenderHandler::RectList& dirtyRects, const void* buffer, int width,
                      int height);

  const std::string mode_;
  const bool transparent_;
  float scale_;
  const int32_t backgroundColor_;
  QPointer<QWidget> target_;
  std::function<void()> requestWholeFrame_;
  QImage image_;
  // OpenGL modes.
  std::unique_ptr<GlContextScope> scope_;
  QPointer<OsrGlSurface> surface_;
  unsigned texture_ = 0;
  int32_t viewWidth_ = 0;
  int32_t viewHeight_ = 0;
  bool glInitialized_ = false;
  std::unique_ptr<QOpenGLTextureBlitter> blitter_;
};

}  // namespace client
