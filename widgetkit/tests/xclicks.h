#pragma once

#include <QCursor>
#include <QGuiApplication>
#include <QPoint>
#include <QProcess>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdlib>
#include <xcb/xcb.h>

// Clicks of the X server's own pointer. Whether a window lets a click through to what lies under it is
// the X server's decision (the window's input shape), which events sent to a widget never ask: these
// cases run only on a real display (QT_QPA_PLATFORM=xcb, under Xvfb in the tests) and move the pointer
// with xdotool (tools/install-deps), which makes the events through the server's XTEST extension.
namespace xclicks {

inline bool onRealDisplay() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

inline const char kNeedsRealDisplay[] =
    "needs a real X server: run the program with QT_QPA_PLATFORM=xcb (e.g. under xvfb-run -a -s \"-noreset\")";

// Moves the pointer to the screen point and clicks the left button there. Empty when done, else what went
// wrong. The X server has moved the pointer when it returns; the press and release reach the windows
// through the event loop.
inline QString leftClickAt(const QPoint& screenPoint) {
  QStringList arguments{QStringLiteral("mousemove"), QString::number(screenPoint.x()),
                        QString::number(screenPoint.y()), QStringLiteral("click"), QStringLiteral("1")};
  // --sync waits for the pointer to move: one already there would keep it waiting for its own time-out.
  if (QCursor::pos() != screenPoint) arguments.insert(1, QStringLiteral("--sync"));
  QProcess tool;
  tool.setProcessChannelMode(QProcess::MergedChannels);
  tool.start(QStringLiteral("xdotool"), arguments);
  if (!tool.waitForStarted(10000)) return QStringLiteral("xdotool did not start: ") + tool.errorString();
  if (!tool.waitForFinished(20000)) {
    tool.kill();
    tool.waitForFinished();
    return QStringLiteral("xdotool did not end");
  }
  if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
    return QStringLiteral("xdotool failed: ") + QString::fromLocal8Bit(tool.readAll());
  return QString();
}

// The X window that a press at the screen point goes to now, as the X server decides it: the innermost
// window there whose input shape holds the point, so a window that lets clicks through is passed over, and
// a window manager's frame around it is not unless the frame lets them through too. 0 when the server
// cannot be asked.
inline quint32 windowTakingClicksAt(const QPoint& screenPoint) {
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screen);
  quint32 found = 0;
  if (connection && !xcb_connection_has_error(connection)) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
    const xcb_window_t root = it.data->root;
    // Down from the root, one child holding the point at a time.
    for (xcb_window_t window = root; window != XCB_NONE;) {
      xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
          connection,
          xcb_translate_coordinates(connection, root, window, static_cast<int16_t>(screenPoint.x()),
                                    static_cast<int16_t>(screenPoint.y())),
          nullptr);
      if (!reply) break;
      found = window;
      window = reply->child;
      std::free(reply);
    }
  }
  xcb_disconnect(connection);
  return found;
}

// A shown window at the geometry that one button fills, counting its clicks: what goes on being used
// under a window that must let clicks through.
class ButtonWindow {
 public:
  ButtonWindow(const QRect& geometry, const QString& text) : button_(new QPushButton(text, &window_)) {
    window_.setGeometry(geometry);
    button_->setGeometry(window_.rect());
    QObject::connect(button_, &QPushButton::clicked, [this] { ++clicks_; });
    window_.show();
  }

  QWidget* window() { return &window_; }
  QPushButton* button() { return button_; }
  int clicks() const { return clicks_; }

 private:
  QWidget window_;
  QPushButton* button_;
  int clicks_ = 0;
};

}  // namespace xclicks
