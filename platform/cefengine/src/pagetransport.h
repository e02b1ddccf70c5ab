#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <string>

// The way between the pages and the browser. The top frame's document holds a QWebChannel in a script
// world of its own, which page scripts cannot reach; every other frame relays through postMessage to the
// top frame, which takes a frame's message only from that frame's window (event.source) and answers it
// only with the key it gave that frame. Page scripts of a frame (the page objects) speak to their
// frame's transport through DOM events on their document (cefengine/engineruntime.h).
namespace cefstandin {

// The name of the browser's object on the channel.
inline constexpr char kFrameHostObject[] = "lumcefHost";

// The transport, for every frame at document creation in the transport's own world; it begins with the
// channel's client library.
std::string TransportScript();
// The uncaught-error watch, for every frame at document creation in the page's world (error events reach
// listeners of the world where the error happened only).
std::string ErrorWatchScript();

// The browser's object on the channel of one page.
class FrameChannel : public QObject {
  Q_OBJECT

 public:
  FrameChannel(std::function<void(const QString&)> onReport, QObject* parent);

  // A report of the top frame's transport.
  Q_INVOKABLE void post(const QString& report);
  // The browser has closed: later reports go nowhere.
  void forget() { onReport_ = nullptr; }

 signals:
  // A message for one frame's document: {"f": frame number, "d": document token, "b": message}, or code
  // the document runs as a script of its own: {"f", "d", "s": code}.
  void deliver(const QString& message);

 private:
  std::function<void(const QString&)> onReport_;
};

}  // namespace cefstandin
