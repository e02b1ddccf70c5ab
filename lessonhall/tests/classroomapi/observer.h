#pragma once

#include "eventloopwait.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QThread>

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

using lumtest::processEventsUntil;

}  // namespace classroomtest
