#pragma once

#include "eventloopwait.h"
#include "testenvironment.h"

#include <QCryptographicHash>
#include <QProcess>

#include <csignal>

// A launcher's main window in a child process: "LessonLobby" on a local socket, printing one line per
// WM_COPYDATA it gets ("copydata <dwData> <cbData> <md5 of the bytes>").
class LauncherWindow {
 public:
  LauncherWindow() {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&process_, &QProcess::readyRead, [this] { output_ += process_.readAll(); });
    process_.start(QString::fromStdString(lumtest::binaryDir() + "/lum_titledwindow_child"),
                   {"receive", "LessonLobby", "1"});
  }
  ~LauncherWindow() {
    process_.kill();
    process_.waitForFinished(10000);
  }
  bool waitUntilListening() { return waitFor("listening\n"); }
  bool waitFor(const QByteArray& text) {
    return lumtest::processEventsUntil([&] { return output_.contains(text) || process_.state() == QProcess::NotRunning; }) &&
           output_.contains(text);
  }
  // The line a report makes.
  static QByteArray line(const QByteArray& json) {
    return "copydata 10000 " + QByteArray::number(json.size()) + " " +
           QCryptographicHash::hash(json, QCryptographicHash::Md5).toHex() + "\n";
  }
  // The reports so far, as lines.
  QList<QByteArray> reports() const {
    QList<QByteArray> lines;
    for (const QByteArray& l : output_.split('\n'))
      if (l.startsWith("copydata ")) lines << l + "\n";
    return lines;
  }

 private:
  QProcess process_;
  QByteArray output_;
};
