#pragma once

#include <QCursor>
#include <QGuiApplication>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>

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

}  // namespace xclicks
