#include "browser/osr_renderer.h"

#include "browser/util_win.h"
#include "browsermessage.h"
#include "platform/postedmessage.h"

#include <QPainter>

#include <cstring>

namespace client {

OffscreenRenderer::OffscreenRenderer(std::string mode, bool transparent, float scale, int32_t backgroundColor)
    : mode_(std::move(mode)), transparent_(transparent), scale_(scale), backgroundColor_(backgroundColor) {}

void OffscreenRenderer::BeginFrame() {}

void OffscreenRenderer::UploadFrame(CefRenderHandler::PaintElementType, const CefRenderHandler::RectList& dirtyRects,
                                    const void* buffer, int width, int height) {
  if (!DrawsWithGdi() && !DrawsWithGl()) return;
  if (!buffer || width <= 0 || height <= 0) return;
  const auto* pixels = static_cast<const uchar*>(buffer);
  // The whole frame when the size changed, else only what changed, copied out of the engine's buffer.
  if (image_.size() != QSize(width, height)) {
    image_ = QImage(pixels, width, height, width * 4, QImage::Format_ARGB32_Premultiplied).copy();
  } else {
    for (const CefRect& rect : dirtyRects) {
      const QRect area = QRect(rect.x, rect.y, rect.width, rect.height).intersected(image_.rect());
      for (int y = area.top(); y <= area.bottom(); ++y) {
        std::memcpy(image_.scanLine(y) + area.left() * 4, pixels + (static_cast<size_t>(y) * width + area.left()) * 4,
                    static_cast<size_t>(area.width()) * 4);
      }
    }
  }
}

void OffscreenRenderer::DrawFrame() {
  if ((DrawsWithGdi() || DrawsWithGl()) && target_) target_->update();
}

void OffscreenRenderer::EndFrame(const CefRenderHandler::RectList& dirtyRects, const void* buffer, int width,
                                 int height) {
  if (IsCustom()) {
    SendPaintFrame(target_, dirtyRects, buffer, width, height);
  } else if (mode_ == "CustomGDI+" || mode_ == "CustomOpenGL") {
    SendPaintFrame(target_ ? target_->parentWidget() : nullptr, dirtyRects, buffer, width, height);
  }
}

void OffscreenRenderer::SendPaintFrame(QWidget* window, const CefRenderHandler::RectList& dirtyRects,
                                       const void* buffer, int width, int height) {
  if (!window) return;  // nobody would take the frame
  auto* frame = new BrowserPaintFrame();
  for (const CefRect& rect : dirtyRects) {
    frame->dirtyRects.push_back(DirtyRect{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height});
  }
  frame->width = width;
  frame->height = height;
  frame->scale = scale_;
  frame->pixels = static_cast<const unsigned char*>(buffer);
  frame->logicalWidth = ScaleToLogical(width, scale_);
  frame->logicalHeight = ScaleToLogical(height, scale_);
  // Synchronous: the receiver copies the pixels and deletes the record before this returns.
  bool delivered = false;
  platform::sendMessage(platform::messageWindowOf(window), WM_BROWSER_PAINT, BROWSER_MSG_MAGIC,
                        reinterpret_cast<std::intptr_t>(frame), &delivered);
  if (!delivered) delete frame;
}

void OffscreenRenderer::ReleaseWindowResources() { image_ = QImage(); }

}  // namespace client
