/*
 * Turns each engine paint into pixels for one window, as its render mode decides. In the painter
 * modes, frames are copied into image_, which the window's paint event shows. In the OpenGL modes,
 * they go into a texture in the surface's context, which BeginFrame makes current through scope_
 * and EndFrame releases; Qt's texture blitter draws that texture. In the Custom modes, EndFrame
 * also sends the frame synchronously to a host window. PrepareGl builds the GL state lazily once
 * the surface has a valid context; ReleaseGl tears it down and is called by the surface's
 * destructor as well as by this class.
 */
#include "browser/osr_renderer.h"

#include "browser/osr_gl_surface.h"
#include "browser/util_win.h"
#include "browsermessage.h"
#include "platform/postedmessage.h"

#include <QMatrix4x4>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLTextureBlitter>
#include <QPainter>

#include <cstring>

#ifndef GL_BGRA
// These fallbacks are defined only when the GL headers in use lack the names.
#define GL_BGRA 0x80E1
#endif
#ifndef GL_UNSIGNED_INT_8_8_8_8_REV
#define GL_UNSIGNED_INT_8_8_8_8_REV 0x8367
#endif
#ifndef GL_UNPACK_ROW_LENGTH
#define GL_UNPACK_ROW_LENGTH 0x0CF2
#endif
#ifndef GL_UNPACK_SKIP_ROWS
#define GL_UNPACK_SKIP_ROWS 0x0CF3
#endif
#ifndef GL_UNPACK_SKIP_PIXELS
#define GL_UNPACK_SKIP_PIXELS 0x0CF4
#endif

namespace client {

namespace {

// Needs a current context; every caller reaches it inside a current GlContextScope or in the
// surface's repaint.
QOpenGLFunctions* gl() { return QOpenGLContext::currentContext()->functions(); }

}  // namespace

// makeCurrent can fail, so current records whether this context really became current, and the
// destructor releases only what was taken.
OffscreenRenderer::GlContextScope::GlContextScope(OsrGlSurface* glSurface) : surface(glSurface) {
  if (surface && surface->context()) {
    surface->makeCurrent();
    current = QOpenGLContext::currentContext() == surface->context();
  }
}

OffscreenRenderer::GlContextScope::~GlContextScope() {
  // surface is a QPointer, so a surface destroyed while the scope is held is not touched.
  if (current && surface) surface->doneCurrent();
}

OffscreenRenderer::OffscreenRenderer(std::string mode, bool transparent, float scale, int32_t backgroundColor)
    : mode_(std::move(mode)), transparent_(transparent), scale_(scale), backgroundColor_(backgroundColor) {}

// The held scope goes first, so that ReleaseGl can make the context current on its own. forget
// then stops the surface's destructor from calling back into this object.
OffscreenRenderer::~OffscreenRenderer() {
  scope_.reset();
  ReleaseGl();
  if (surface_) surface_->forget();
}

void OffscreenRenderer::SetTargetWindow(QWidget* window) {
  target_ = window;
  // The surface is made with the window, before it shows, so that the window composes OpenGL from the
  // start; its context appears when it is first shown.
  if (DrawsWithGl() && window && !surface_) {
    // The surface is the window's child, so Qt deletes it with the window, and surface_ as a
    // QPointer then reads null.
    surface_ = new OsrGlSurface(this, window);
    surface_->show();
  }
}

OsrGlSurface* OffscreenRenderer::glSurface() const { return surface_.data(); }

void OffscreenRenderer::OnGlSurfaceReady() {
  if (requestWholeFrame_) requestWholeFrame_();
}

void OffscreenRenderer::BeginFrame() {
  if (DrawsWithGl()) MakeGlCurrent();
}

void OffscreenRenderer::MakeGlCurrent() {
  // A frame already in progress keeps its scope; scopes are never nested.
  if (scope_) return;
  if (!PrepareGl()) return;
  scope_.reset(new GlContextScope(surface_));
}

bool OffscreenRenderer::PrepareGl() {
  // No context before the surface is first shown: that frame stays undrawn, and the whole view comes
  // again once the context is there (OnGlSurfaceReady).
  if (!surface_ || !surface_->context() || !surface_->context()->isValid()) return false;
  // Initialisation takes its own scope because it can run outside a frame, as from DrawFrame
  // during the surface's repaint.
  if (!glInitialized_) {
    GlContextScope scope(surface_);
    if (!scope.current) return false;
    InitGlState();
  }
  return true;
}

void OffscreenRenderer::InitGlState() {
  QOpenGLFunctions* f = gl();
  if (transparent_) {
    f->glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  } else {
    // Example: 0xFF336699 gives red 0x33/255 = 0.2, green 0x66/255 = 0.4 and blue 0x99/255 = 0.6;
    // the top byte is ignored, and alpha is 1.
    const auto colour = static_cast<uint32_t>(backgroundColor_);
    f->glClearColor(static_cast<float>((colour >> 16) & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                    static_cast<float>(colour & 0xFF) / 255.0f, 1.0f);
  }
  // The engine's rows are packed 4-byte pixels, so one-byte alignment never assumes padding.
  f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  GLuint texture = 0;
  f->glGenTextures(1, &texture);
  texture_ = texture;
  f->glBindTexture(GL_TEXTURE_2D, texture_);
  // The default minification filter needs mipmaps, which this texture never gets; without nearest
  // filtering the texture would be incomplete and would draw nothing.
  f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  f->glBindTexture(GL_TEXTURE_2D, 0);
  // The quad is drawn by Qt's texture blitter: the texture's colours unchanged, its first row on top.
  blitter_.reset(new QOpenGLTextureBlitter());
  blitter_->create();
  // A zero size makes the next upload a full glTexImage2D and keeps DrawFrame from drawing before
  // one.
  viewWidth_ = 0;
  viewHeight_ = 0;
  glInitialized_ = true;
}

void OffscreenRenderer::UploadFrame(CefRenderHandler::PaintElementType type,
                                    const CefRenderHandler::RectList& dirtyRects, const void* buffer, int width,
                                    int height) {
  // A missing buffer or an empty size drops the frame in every mode.
  if (!buffer || width <= 0 || height <= 0) return;
  if (DrawsWithGl()) {
    UpdateTexture(type, dirtyRects, buffer, width, height);
  } else if (DrawsWithGdi()) {
    // A pop-up is drawn only after a view frame has filled image_.
    if (type == CefRenderHandler::PET_POPUP && !image_.isNull()) {
      // A pop-up's buffer goes to the window's top-left corner, over the view.
      QPainter painter(&image_);
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.drawImage(0, 0, QImage(static_cast<const uchar*>(buffer), width, height, width * 4,
                                     QImage::Format_ARGB32_Premultiplied));
      return;
    }
    BlitBuffer(dirtyRects, buffer, width, height);
  }
}

void OffscreenRenderer::UpdateTexture(CefRenderHandler::PaintElementType type,
                                      const CefRenderHandler::RectList& dirtyRects, const void* buffer, int width,
                                      int height) {
  if (!scope_ || !scope_->current || !glInitialized_) return;
  // A pop-up's paint leaves the view's texture as it is.
  if (type != CefRenderHandler::PET_VIEW) return;
  QOpenGLFunctions* f = gl();
  f->glBindTexture(GL_TEXTURE_2D, texture_);
  // A new size needs the texture to be allocated again, so it takes the full path even when only
  // part of the frame is dirty.
  const bool resized = width != viewWidth_ || height != viewHeight_;
  viewWidth_ = width;
  viewHeight_ = height;
  // With the row length set to the buffer's full width, SKIP_PIXELS and SKIP_ROWS can address a
  // sub-rectangle in place. Example: a dirty rect at (10,20) in an 800-wide buffer starts reading
  // at pixel 20*800+10 = 16010.
  f->glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
  // Example: a single rect (0,0,800,600) on an 800x600 frame counts as whole; two rects that cover
  // the frame do not.
  const bool whole = dirtyRects.size() == 1 && dirtyRects[0] == CefRect(0, 0, width, height);
  if (resized || whole) {
    f->glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    f->glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, buffer);
  } else {
    // Only what changed, read straight out of the engine's buffer.
    for (const CefRect& rect : dirtyRects) {
      // Rects are clipped to the frame so that no read runs past the buffer; a rect wholly outside
      // it is skipped.
      const QRect area = QRect(rect.x, rect.y, rect.width, rect.height).intersected(QRect(0, 0, width, height));
      if (area.isEmpty()) continue;
      f->glPixelStorei(GL_UNPACK_SKIP_PIXELS, area.x());
      f->glPixelStorei(GL_UNPACK_SKIP_ROWS, area.y());
      f->glTexSubImage2D(GL_TEXTURE_2D, 0, area.x(), area.y(), area.width(), area.height(), GL_BGRA,
                         GL_UNSIGNED_INT_8_8_8_8_REV, buffer);
    }
  }
  // Qt's own uploads in this context expect the defaults.
  f->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  f->glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  f->glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  f->glBindTexture(GL_TEXTURE_2D, 0);
}

void OffscreenRenderer::BlitBuffer(const CefRenderHandler::RectList& dirtyRects, const void* buffer, int width,
                                   int height) {
  const auto* pixels = static_cast<const uchar*>(buffer);
  // The whole frame when the size changed, else only what changed, copied out of the engine's buffer.
  if (image_.size() != QSize(width, height)) {
    // copy() is needed because the engine's buffer is valid only during the call.
    image_ = QImage(pixels, width, height, width * 4, QImage::Format_ARGB32_Premultiplied).copy();
  } else {
    for (const CefRect& rect : dirtyRects) {
      const QRect area = QRect(rect.x, rect.y, rect.width, rect.height).intersected(image_.rect());
      // bottom() is inclusive, hence <=. An empty intersection has bottom above top, so it copies
      // nothing.
      for (int y = area.top(); y <= area.bottom(); ++y) {
        // Example: with y 5, left 10 and width 800, the copy reads from byte (5*800+10)*4 = 16040.
        std::memcpy(image_.scanLine(y) + area.left() * 4, pixels + (static_cast<size_t>(y) * width + area.left()) * 4,
                    static_cast<size_t>(area.width()) * 4);
      }
    }
  }
}

void OffscreenRenderer::DrawFrame(bool switchContext) {
  if (DrawsWithGdi()) {
    if (target_) target_->update();
    return;
  }
  // A zero view size means nothing has been uploaded since initialisation or release.
  if (!DrawsWithGl() || !PrepareGl() || viewWidth_ == 0 || viewHeight_ == 0) return;
  if (switchContext) {
    surface_->update();  // the repaint draws it in the surface's context and shows it
    return;
  }
  // Without switchContext, it draws only when the surface's context is already current, as within
  // BeginFrame's scope or in paintGL.
  if (QOpenGLContext::currentContext() != surface_->context()) return;
  DrawTexturedQuad();
}

void OffscreenRenderer::DrawTexturedQuad() {
  QOpenGLFunctions* f = gl();
  // Cleared first, so transparent areas of the texture do not show the previous picture.
  f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  f->glViewport(0, 0, viewWidth_, viewHeight_);
  if (transparent_) {
    // The engine's pixels are premultiplied, so the source factor is ONE.
    f->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    f->glEnable(GL_BLEND);
  }
  blitter_->bind(GL_TEXTURE_2D);
  blitter_->blit(texture_, QMatrix4x4(), QOpenGLTextureBlitter::OriginTopLeft);
  blitter_->release();
  if (transparent_) f->glDisable(GL_BLEND);
  // Drawn here, so paintGL does not draw the same frame again.
  surface_->markDrawn();
}

void OffscreenRenderer::EndFrame(const CefRenderHandler::RectList& dirtyRects, const void* buffer, int width,
                                 int height) {
  // drawn is read before the reset, which destroys the scope and releases the context; the update
  // is then scheduled outside it.
  if (DrawsWithGl() && scope_) {
    const bool drawn = scope_->current;
    scope_.reset();
    // What the surface holds now reaches the screen with its next composition.
    if (drawn && surface_) surface_->update();
  }
  // In "Custom" the target is the parent itself; "CustomGDI+" and "CustomOpenGL" have drawn into
  // their own window and send the frame to that window's parent as well.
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
    // Rects become left, top, right, bottom: e.g. (10,20,30,40) becomes {10,20,40,60}.
    frame->dirtyRects.push_back(DirtyRect{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height});
  }
  frame->width = width;
  frame->height = height;
  frame->scale = scale_;
  // The pixels point into the engine's buffer; they hold only because the send below returns after
  // the receiver is done.
  frame->pixels = static_cast<const unsigned char*>(buffer);
  frame->logicalWidth = ScaleToLogical(width, scale_);
  frame->logicalHeight = ScaleToLogical(height, scale_);
  // Synchronous: the receiver copies the pixels and deletes the record before this returns.
  bool delivered = false;
  platform::sendMessage(platform::messageWindowOf(window), WM_BROWSER_PAINT, BROWSER_MSG_MAGIC,
                        reinterpret_cast<std::intptr_t>(frame), &delivered);
  // A frame that reached no receiver still belongs here.
  if (!delivered) delete frame;
}

void OffscreenRenderer::ReleaseWindowResources() {
  image_ = QImage();
  if (DrawsWithGl()) ReleaseGl();
}

void OffscreenRenderer::ReleaseGl() {
  // Once glInitialized_ is false a second call returns here, so repeated calls do nothing.
  if (!glInitialized_) return;
  glInitialized_ = false;
  viewWidth_ = 0;
  viewHeight_ = 0;
  // Without a context nothing can be deleted in GL, but the fields are still reset below, so
  // PrepareGl later rebuilds everything.
  if (surface_ && surface_->context()) {
    GlContextScope scope(surface_);
    if (scope.current) {
      if (texture_) {
        GLuint texture = texture_;
        gl()->glDeleteTextures(1, &texture);
      }
      if (blitter_) blitter_->destroy();
    }
  }
  texture_ = 0;
  blitter_.reset();
}

}  // namespace client
