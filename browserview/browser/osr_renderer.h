#pragma once

#include "cef/client.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <string>

namespace client {

// What one off-screen window does with each frame of its browser, by its render mode: draw it into the
// window ("GDI", "GDI+", "CustomGDI+"; "OpenGL", "CustomOpenGL"), hand it to a host window as
// WM_BROWSER_PAINT ("Custom" to the target itself, the "Custom..." drawing modes to the window's parent),
// or nothing for any other mode.
class OffscreenRenderer {
 public:
  OffscreenRenderer(std::string mode, bool transparent, float scale, int32_t backgroundColor);

  const std::string& mode() const { return mode_; }
  bool IsCustom() const { return mode_ == "Custom"; }
  bool DrawsWithGdi() const { return mode_ == "GDI" || mode_ == "GDI+" || mode_ == "CustomGDI+"; }
  bool DrawsWithGl() const { return mode_ == "OpenGL" || mode_ == "CustomOpenGL"; }
  void SetTargetWindow(QWidget* window) { target_ = window; }
  void SetDeviceScaleFactor(float scale) { scale_ = scale; }

  // One frame, in this order; the buffer is the engine's and valid during the calls only.
  void BeginFrame();
  void UploadFrame(CefRenderHandler::PaintElementType type, const CefRenderHandler::RectList& dirtyRects,
                   const void* buffer, int width, int height);
  void DrawFrame();
  void EndFrame(const CefRenderHandler::RectList& dirtyRects, const void* buffer, int width, int height);

  // The window is going: what the drawing kept for it goes too.
  void ReleaseWindowResources();

  // The last frame drawn into the window, for its paint event.
  const QImage& image() const { return image_; }

 private:
  void SendPaintFrame(QWidget* window, const CefRenderHandler::RectList& dirtyRects, const void* buffer, int width,
                      int height);

  const std::string mode_;
  const bool transparent_;
  float scale_;
  const int32_t backgroundColor_;
  QPointer<QWidget> target_;
  QImage image_;
};

}  // namespace client
