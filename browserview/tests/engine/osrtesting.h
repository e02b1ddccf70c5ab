#pragma once

// What the off-screen view tests share: the host window that takes the frames of the "Custom" modes, and
// the host's input handed on as window events.
#include "browsermessage.h"
#include "browserview.h"
#include "platform/inputmessage.h"
#include "platform/postedmessage.h"
#include "xcefevent.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWebEngineView>
#include <QWidget>

#include <string>
#include <vector>

namespace viewtest {

struct Frame {
  std::vector<DirtyRect> dirtyRects;
  int width = 0;
  int height = 0;
  float scale = 0.0f;
  int logicalWidth = 0;
  int logicalHeight = 0;
  QImage image;  // a copy of the pixels
};

// The host's window in "Custom": takes the frames as a host does, copying the pixels during the call, and
// paints the last one.
class FrameReceiver : public QWidget {
 public:
  bool event(QEvent* event) override {
    if (event->type() != platform::PostedMessageEvent::eventType()) return QWidget::event(event);
    auto* message = static_cast<platform::PostedMessageEvent*>(event);
    if (message->message() != WM_BROWSER_PAINT || message->wParam() != BROWSER_MSG_MAGIC) return true;
    auto* record = reinterpret_cast<BrowserPaintFrame*>(message->lParam());
    Frame frame;
    frame.dirtyRects = record->dirtyRects;
    frame.width = record->width;
    frame.height = record->height;
    frame.scale = record->scale;
    frame.logicalWidth = record->logicalWidth;
    frame.logicalHeight = record->logicalHeight;
    frame.image = QImage(record->pixels, record->width, record->height, record->width * 4,
                         QImage::Format_ARGB32_Premultiplied)
                      .copy();
    delete record;
    frames.push_back(frame);
    update();
    return true;
  }
  void paintEvent(QPaintEvent*) override {
    if (frames.empty()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, frames.back().image);
  }
  std::vector<Frame> frames;
};

inline bool covered(const std::vector<DirtyRect>& rects, int x, int y) {
  for (const auto& rect : rects) {
    if (x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom) return true;
  }
  return false;
}

// The hidden engine view of an off-screen browser showing the URL.
inline QWebEngineView* hiddenViewOf(const std::string& url) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* view = qobject_cast<QWebEngineView*>(widget);
    if (view && view->url().toString().toStdString() == url) return view;
  }
  return nullptr;
}

// The library's own window of an off-screen browser inside the host, if it made one.
inline QWidget* ownWindowIn(QWidget* host) {
  for (QWidget* child : host->findChildren<QWidget*>()) {
    if (child->objectName().startsWith("CefOsrWindow")) return child;
  }
  return nullptr;
}

// The host's window messages handed on as the window events a host of "Custom" sends.
inline void sendAsWindowEvents(BrowserView& view, const char* name,
                               const std::vector<platform::NativeMessage>& messages) {
  for (const auto& message : messages) {
    XCefEvent event(name);
    event.setIntProperty("message", static_cast<int>(message.message));
    event.setUIntProperty("wParam", static_cast<unsigned int>(message.wParam));
    event.setLongProperty("lParam", static_cast<long>(message.lParam));
    view.SendWindowEvent(event);
  }
}

inline void sendFocus(BrowserView& view, bool focus) {
  XCefEvent event("FocusEvent");
  event.setBoolProperty("bFocus", focus);
  view.SendWindowEvent(event);
}

// A red block that stays and a blue one that moves.
inline constexpr char kAnimatedPage[] =
    "<html><body style='margin:0;background:#ffffff'>"
    "<div id=block style='position:absolute;left:20px;top:20px;width:60px;height:40px;background:#ff0000'></div>"
    "<div id=mover style='position:absolute;left:200px;top:100px;width:20px;height:20px;background:#0000ff'></div>"
    "<script>var x=200;setInterval(function(){x=x>=300?200:x+4;"
    "document.getElementById('mover').style.left=x+'px';},30);</script></body></html>";

}  // namespace viewtest
