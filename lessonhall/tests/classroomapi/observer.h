#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <vector>

namespace classroomtest {

struct Delivery {
  int id;
  int ret;
  QString value;
  bool onGuiThread;
};

// An observer of the notification centre that keeps what it was handed.
class Observer : public QObject {
  Q_OBJECT

 public:
  std::vector<Delivery> received;

  Q_INVOKABLE void notified(int notificationId, int ret, QString value) {
    received.push_back({notificationId, ret, value, QThread::currentThread() == qApp->thread()});
  }
};

// Runs the GUI event loop until the condition holds; false after a limit that only keeps a broken test
// from hanging.
inline bool processEventsUntil(const std::function<bool()>& condition) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > 30000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace classroomtest
