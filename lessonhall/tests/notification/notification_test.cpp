// The notification centre: registration, delivery on a snapshot, observers that go away, and results
// produced on worker threads reaching GUI-thread observers in order.
#include "cnotificationcenter.h"
#include "eventloopwait.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace {

// One recorded call of notified. Equality compares all four fields, so expectations also pin down
// the thread the delivery ran on.
struct Delivery {
  int id;
  int ret;
  QString value;
  QThread* thread;
  bool operator==(const Delivery& other) const {
    return id == other.id && ret == other.ret && value == other.value && thread == other.thread;
  }
};

class Observer : public QObject {
  Q_OBJECT

 public:
  std::vector<Delivery> received;
  std::function<void()> onNotified;  // runs inside notified, after the delivery was recorded

  // The centre reaches this by name, so it stays Q_INVOKABLE with the (int, int, QString)
  // signature. The delivery is recorded before onNotified runs, so a hook that removes or deletes
  // observers still leaves this call counted.
  Q_INVOKABLE void notified(int notificationId, int ret, QString value) {
    received.push_back({notificationId, ret, value, QThread::currentThread()});
    if (onNotified) onNotified();
  }
};

// Runs the GUI event loop until the condition holds (false after a generous limit).
bool processEventsUntil(const std::function<bool()>& condition) {
  return lumtest::processEventsUntil(condition, 20000);
}

class NotificationCenter : public ::testing::Test {
 protected:
  // The centre is made once per process and outlives every test, so each fixture observer is
  // removed from all ids before the fixture's members are destroyed. Removing an observer that was
  // never added is expected to do nothing.
  void TearDown() override {
    for (Observer* observer : {&a_, &b_, &c_}) centre_->removeObserver(observer);
  }

  CNotificationCenter* centre_ = CNotificationCenter::instance();
  Observer a_;
  Observer b_;
  Observer c_;
};

TEST_F(NotificationCenter, OneCentreOnTheGuiThread) {
  EXPECT_EQ(CNotificationCenter::instance(), centre_);
  EXPECT_EQ(centre_->thread(), QCoreApplication::instance()->thread());
}

TEST_F(NotificationCenter, AnObserverAddedTwiceIsCalledOnce) {
  centre_->addObserver(11009, &a_);
  centre_->addObserver(11009, &a_);
  // A second registration of the same observer and a null one are both expected to be ignored, so
  // a_ receives exactly one delivery.
  centre_->addObserver(11009, nullptr);
  centre_->notify(11009, 0, "data");
  ASSERT_EQ(a_.received.size(), 1u);
  EXPECT_EQ(a_.received[0], (Delivery{11009, 0, "data", QThread::currentThread()}));
}

TEST_F(NotificationCenter, RemovingFromOneIdOrFromAll) {
  for (int id : {11009, 11018, 11027}) {
    centre_->addObserver(id, &a_);
    centre_->addObserver(id, &b_);
  }
  centre_->removeObserver(11018, &a_);
  centre_->notify(11018, 1, "x");
  EXPECT_TRUE(a_.received.empty());
  EXPECT_EQ(b_.received.size(), 1u);

  // Removing by observer alone drops it from every id. b then has 1 delivery from the earlier
  // notify plus 3 from this loop, giving 4.
  centre_->removeObserver(&a_);
  for (int id : {11009, 11018, 11027}) centre_->notify(id, 0, "y");
  EXPECT_TRUE(a_.received.empty());
  EXPECT_EQ(b_.received.size(), 4u);
  centre_->removeObserver(424242, &b_);  // no such id: no error
}

TEST_F(NotificationCenter, NothingIsKeptForLaterObservers) {
  centre_->notify(11037, 0, "lost");
  centre_->addObserver(11037, &a_);
  EXPECT_TRUE(a_.received.empty());
  centre_->notify(11037, 0, "kept");
  ASSERT_EQ(a_.received.size(), 1u);
  EXPECT_EQ(a_.received[0].value, "kept");
}

TEST_F(NotificationCenter, DeliveryRunsOnASnapshotOfTheObservers) {
  centre_->addObserver(300025, &a_);
  centre_->addObserver(300025, &b_);
  // a removes itself and b, and adds c, during the delivery.
  a_.onNotified = [this] {
    centre_->removeObserver(300025, &a_);
    centre_->removeObserver(300025, &b_);
    centre_->addObserver(300025, &c_);
  };
  b_.onNotified = a_.onNotified;
  centre_->notify(300025, 0, "first");
  EXPECT_EQ(a_.received.size(), 1u);
  EXPECT_EQ(b_.received.size(), 1u);
  EXPECT_TRUE(c_.received.empty());

  centre_->notify(300025, 0, "second");
  EXPECT_EQ(a_.received.size(), 1u);
  EXPECT_EQ(b_.received.size(), 1u);
  ASSERT_EQ(c_.received.size(), 1u);
  EXPECT_EQ(c_.received[0].value, "second");
}

TEST_F(NotificationCenter, ADestroyedObserverIsNeverCalled) {
  auto* gone = new Observer;
  centre_->addObserver(31026, gone);
  centre_->addObserver(31026, &a_);
  // The observer is deleted without calling removeObserver. The following notify must not reach it
  // and must still reach a_.
  delete gone;  // without removing itself
  centre_->notify(31026, 0, "after");
  EXPECT_EQ(a_.received.size(), 1u);

  // An observer destroys another one of the same delivery: the destroyed one is not called afterwards
  // (the sanitizer build reports any call on the freed object).
  auto* victim = new Observer;
  centre_->addObserver(31027, &b_);
  centre_->addObserver(31027, victim);
  centre_->addObserver(31027, &c_);
  auto destroyVictim = [&] {
    delete victim;
    victim = nullptr;
  };
  // The first of b and c to run deletes victim. The null check keeps the other from deleting it
  // again, and the centre must not call victim after that within the same delivery.
  b_.onNotified = [&] {
    if (victim) destroyVictim();
  };
  c_.onNotified = b_.onNotified;
  centre_->notify(31027, 0, "x");
  EXPECT_EQ(victim, nullptr);
  EXPECT_EQ(b_.received.size(), 1u);
  EXPECT_EQ(c_.received.size(), 1u);
  centre_->notify(31027, 0, "y");
  EXPECT_EQ(b_.received.size(), 2u);
}

TEST_F(NotificationCenter, ObserversWithoutNotifiedAreSkipped) {
  QObject plain;
  // A plain QObject has no notified method. notify is expected to skip it and still reach a_.
  centre_->addObserver(30000, &plain);
  centre_->addObserver(30000, &a_);
  centre_->notify(30000, 3, "level");
  EXPECT_EQ(a_.received.size(), 1u);
  centre_->removeObserver(&plain);
}

TEST_F(NotificationCenter, OperationsAreInvokableByName) {
  // Calling by name works only because these operations are invokable. On the centre's own thread
  // the default connection is direct, so a_ has its delivery before invokeMethod returns.
  ASSERT_TRUE(QMetaObject::invokeMethod(centre_, "addObserver", Q_ARG(int, 11040), Q_ARG(QObject*, &a_)));
  ASSERT_TRUE(QMetaObject::invokeMethod(centre_, "notify", Q_ARG(int, 11040), Q_ARG(int, 0), Q_ARG(QString, "v")));
  EXPECT_EQ(a_.received.size(), 1u);  // called on the GUI thread itself: direct
  ASSERT_TRUE(QMetaObject::invokeMethod(centre_, "removeObserver", Q_ARG(QObject*, &a_)));
  // Removing b from an id it was never registered under still reports success.
  ASSERT_TRUE(QMetaObject::invokeMethod(centre_, "removeObserver", Q_ARG(int, 11040), Q_ARG(QObject*, &b_)));
  centre_->notify(11040, 0, "v");
  EXPECT_EQ(a_.received.size(), 1u);
}

TEST_F(NotificationCenter, WorkerResultsReachTheGuiThreadInOrder) {
  centre_->addObserver(11009, &a_);
  centre_->addObserver(11009, &b_);
  centre_->addObserver(300025, &a_);
  const int perThread = 200;
  bool returnedBeforeDelivery = true;
  auto produce = [&](int id) {
    for (int i = 0; i < perThread; ++i) {
      // From a worker thread the default connection to the centre, which lives on the GUI thread,
      // is queued. Each producer's calls therefore wait in the GUI thread's event queue in the
      // order they were posted.
      QMetaObject::invokeMethod(CNotificationCenter::instance(), "notify", Q_ARG(int, id), Q_ARG(int, i),
                                Q_ARG(QString, QString::number(i)));
    }
    // Queued: nothing has been delivered while the producer ran, the GUI loop was not running.
    if (!a_.received.empty()) returnedBeforeDelivery = false;
  };
  std::thread first(produce, 11009);
  std::thread second(produce, 300025);
  first.join();
  second.join();
  EXPECT_TRUE(returnedBeforeDelivery);
  // a_ observes both ids, so it expects 2 × 200 = 400 deliveries. b observes only 11009, so it
  // expects 200.
  ASSERT_TRUE(processEventsUntil([&] { return a_.received.size() == 2 * perThread && b_.received.size() == perThread; }));

  QThread* gui = QCoreApplication::instance()->thread();
  int next[2] = {0, 0};
  for (const Delivery& delivery : a_.received) {
    EXPECT_EQ(delivery.thread, gui);
    // The two producers interleave arbitrarily, so order is checked per id: next[0] tracks 11009
    // and next[1] tracks 300025. For example, the third 11009 delivery to a_ must carry ret 2 and
    // value "2", whatever 300025 deliveries fall between.
    int& expected = next[delivery.id == 11009 ? 0 : 1];
    EXPECT_EQ(delivery.ret, expected);  // each producer's results in the order it posted them
    EXPECT_EQ(delivery.value, QString::number(expected));
    ++expected;
  }
  for (int i = 0; i < perThread; ++i) EXPECT_EQ(b_.received[i], (Delivery{11009, i, QString::number(i), gui}));
}

}  // namespace

#include "notification_test.moc"
