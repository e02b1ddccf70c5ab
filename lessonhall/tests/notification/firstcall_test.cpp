// The notification centre asked for first by a worker thread: a process of its own, since the centre is
// made once per process.
#include "cnotificationcenter.h"
#include "eventloopwait.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

class Observer : public QObject {
  Q_OBJECT

 public:
  QThread* deliveredOn = nullptr;
  QString value;

  Q_INVOKABLE void notified(int, int, QString text) {
    deliveredOn = QThread::currentThread();
    value = text;
  }
};

TEST(NotificationCentreFirstCall, AWorkerAskingFirstStillGetsACentreOnTheGuiThread) {
  CNotificationCenter* made = nullptr;
  // The centre is first requested from a std::thread rather than the GUI thread, yet the returned
  // object must have the application's thread affinity, and later calls must return the same
  // pointer.
  std::thread worker([&made] { made = CNotificationCenter::instance(); });
  worker.join();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->thread(), QCoreApplication::instance()->thread());
  EXPECT_EQ(CNotificationCenter::instance(), made);

  Observer observer;
  made->addObserver(11009, &observer);
  // post is static and runs on another worker. Delivery is expected only once the GUI event loop
  // is pumped, and the observer records which thread ran notified.
  std::thread producer([] { CNotificationCenter::post(11009, 0, QStringLiteral("from a worker")); });
  producer.join();
  ASSERT_TRUE(lumtest::processEventsUntil([&] { return observer.deliveredOn != nullptr; }, 20000));
  EXPECT_EQ(observer.deliveredOn, QCoreApplication::instance()->thread());
  EXPECT_EQ(observer.value, "from a worker");
  made->removeObserver(&observer);
}

}  // namespace

#include "firstcall_test.moc"
