// Windowless frames: the hidden view's size and zoom, and its rendered frames taken and handed to the
// render handler with the rectangles that changed.
#include "qtbrowser_internal.h"

#include "cefengine/framediff.h"

#include <QPainter>
#include <QQuickWidget>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace cefstandin {

void QtBrowser::WasHidden(bool hidden) {
  if (!page_ || closed_) return;
  page_->setLifecycleState(QWebEnginePage::LifecycleState::Active);
  // A windowed view follows its window's visibility; a windowless one keeps rendering, but no frame goes
  // to the client while it is hidden, and the first one after goes out whole.
  if (!windowless_ || hidden == hidden_) return;
  hidden_ = hidden;
  if (!hidden) {
    lastFrame_ = QImage();
    contentChanged_ = true;
  }
}

void QtBrowser::SetWindowless(int frameRate) {
  windowless_ = true;
  if (frameRate > 0) frameRate_ = frameRate;
}

void QtBrowser::WasResized() {
  if (!windowless_ || closed_ || !view_) return;
  ApplyViewGeometry();
}

void QtBrowser::Invalidate(int) {
  lastFrame_ = QImage();  // the next capture goes out whole
  contentChanged_ = true;
}

void QtBrowser::ApplyViewGeometry() {
  auto render = client_ ? client_->GetRenderHandler() : nullptr;
  if (!render || !view_ || !page_) return;
  CefRect rect;
  if (!render->GetViewRect(this, rect)) rect = CefRect(0, 0, view_->width(), view_->height());
  CefScreenInfo info;
  float scale = render->GetScreenInfo(this, info) ? info.device_scale_factor : 1.0f;
  if (!(scale > 0.0f)) scale = 1.0f;
  // The page lays out at the view's logical size and paints at the scale: the view takes the device
  // size and the page the scale as its zoom.
  const QSize device(std::max(1, static_cast<int>(std::floor(rect.width * scale))),
                     std::max(1, static_cast<int>(std::floor(rect.height * scale))));
  zoom_ = scale;
  if (view_->size() != device) view_->resize(device);
  if (!qFuzzyCompare(page_->zoomFactor(), static_cast<qreal>(scale))) page_->setZoomFactor(scale);
  contentChanged_ = true;
}

void QtBrowser::CaptureFrame() {
  if (closed_ || hidden_ || !view_ || !client_) return;
  auto render = client_->GetRenderHandler();
  if (!render) return;
  // The engine's drawing surface appears once the page has its first frame, and may be replaced.
  auto* quick = qobject_cast<QQuickWidget*>(view_->focusProxy());
  if (quick && quick->quickWindow() != watchedWindow_) {
    QObject::disconnect(renderWatch_);
    watchedWindow_ = quick->quickWindow();
    renderWatch_ = QObject::connect(quick->quickWindow(), &QQuickWindow::afterRendering, view_.data(),
                                    [this] { contentChanged_ = true; }, Qt::DirectConnection);
    contentChanged_ = true;
  }
  if (!contentChanged_ && !lastFrame_.isNull()) return;
  contentChanged_ = false;
  QImage frame = quick ? quick->grabFramebuffer() : view_->grab().toImage();
  if (frame.isNull()) {
    contentChanged_ = true;
    return;
  }
  if (frame.format() != QImage::Format_ARGB32_Premultiplied) {
    frame = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  const QRect popupRect = PopupRect();
  if (!popupRect.isEmpty()) {
    // An open list draws on its own surface, unwatched: it is taken at every tick while open, and laid
    // over the page where the page has it.
    contentChanged_ = true;
    auto* list = qobject_cast<QQuickWidget*>(popup_.data());
    const QImage shown = list ? list->grabFramebuffer() : popup_->grab().toImage();
    QPainter painter(&frame);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(popupRect.topLeft(), shown);
  }
  const std::vector<QRect> changed = ChangedRegions(lastFrame_, frame);
  if (changed.empty()) return;
  lastFrame_ = frame;
  CefRenderHandler::RectList dirty;
  for (const QRect& rect : changed) dirty.emplace_back(rect.x(), rect.y(), rect.width(), rect.height());
  CefRefPtr<QtBrowser> keep(this);
  // 32-bit premultiplied pixels lie in memory as B, G, R, A on this platform's byte order.
  render->OnPaint(this, CefRenderHandler::PET_VIEW, dirty, lastFrame_.constBits(), lastFrame_.width(),
                  lastFrame_.height());
}

}  // namespace cefstandin
