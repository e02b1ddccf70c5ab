#include "geosobserverscheduler.h"
#include "eventloopwait.h"
#include "messagecapture.h"

#include <QCoreApplication>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <QVariantList>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A subscriber that records what reaches it and on which thread. Each one has a serial number of its own,
// live from its construction to its destruction: a call that reaches a recorder whose number is no longer
// live reached a destroyed one. (Its address would not tell: the allocator hands a freed block to the
// next recorder made.)
class Recorder : public QObject {
  Q_OBJECT

 public:
  struct Call {
    QVariantList args;
    QThread* thread;
  };

  Recorder() {
    QMutexLocker lock(&liveMutex());
    live().insert(serial_);
  }
  ~Recorder() override {
    QMutexLocker lock(&liveMutex());
    live().remove(serial_);
  }

  static std::atomic<bool>& calledAfterDestruction() {
    static std::atomic<bool> called{false};
    return called;
  }

  QList<Call> calls() const {
    QMutexLocker lock(&mutex_);
    return calls_;
  }
  int count() const {
    QMutexLocker lock(&mutex_);
    return calls_.size();
  }

 public slots:
  void onEvent(const QVariantList& args) {
    {
      QMutexLocker lock(&liveMutex());
      if (!live().contains(serial_)) calledAfterDestruction().store(true);
    }
    QMutexLocker lock(&mutex_);
    calls_.append({args, QThread::currentThread()});
  }
  void onNoArgs() { onEvent(QVariantList{QStringLiteral("no args")}); }

 private:
  static quint64 nextSerial() {
    static std::atomic<quint64> last{0};
    return ++last;
  }
  static QSet<quint64>& live() {
    static QSet<quint64> serials;
    return serials;
  }
  static QMutex& liveMutex() {
    static QMutex mutex;
    return mutex;
  }

  const quint64 serial_ = nextSerial();
  mutable QMutex mutex_;
  QList<Call> calls_;
};

// Signals of a sender for the attach tests.
class Sender : public QObject {
  Q_OBJECT
 signals:
  void fired();
};

// Lets the GUI thread's event loop run until the condition holds; the time limit only stops a hung test.
bool processEventsUntil(const std::function<bool()>& condition) { return lumtest::processEventsUntil(condition); }

// Runs work on a new thread and waits for it to end (the thread's scheduler goes with it).
void runOnNewThread(const std::function<void()>& work) {
  std::unique_ptr<QThread> thread(QThread::create(work));
  thread->start();
  thread->wait();
}

using lumtest::MessageCapture;

const char* kSlot = SLOT(onEvent(const QVariantList&));

TEST(EventBus, SameThreadDeliveryHasRunWhenPublishReturns) {
  Recorder recorder;
  eosSubscribe("UserJoined", &recorder, kSlot);
  eosPublish("UserJoined", {QVariant::fromValue(123u), 45, QStringLiteral("学生")});
  ASSERT_EQ(recorder.count(), 1);
  const Recorder::Call call = recorder.calls().first();
  EXPECT_EQ(call.thread, QThread::currentThread());
  ASSERT_EQ(call.args.size(), 3);
  EXPECT_EQ(call.args[0].toUInt(), 123u);
  EXPECT_EQ(call.args[1].toInt(), 45);
  EXPECT_EQ(call.args[2].toString(), "学生");
}

TEST(EventBus, EventsAreNotStoredForLaterSubscribers) {
  eosPublish("RejoinChannelSuccess", {1});
  Recorder recorder;
  eosSubscribe("RejoinChannelSuccess", &recorder, kSlot);
  EXPECT_EQ(recorder.count(), 0);
  eosPublish("RejoinChannelSuccess", {2});
  ASSERT_EQ(recorder.count(), 1);
  EXPECT_EQ(recorder.calls().first().args, QVariantList{2});
}

TEST(EventBus, EachSubscriptionCountsAndOneUnsubscribeRemovesThemAll) {
  Recorder recorder;
  eosSubscribe("onError", &recorder, kSlot);
  eosSubscribe("onError", &recorder, kSlot);
  eosPublish("onError", {7, QStringLiteral("x")});
  EXPECT_EQ(recorder.count(), 2);
  eosUnsubscribe("onError", &recorder, kSlot);
  eosPublish("onError", {8, QStringLiteral("y")});
  EXPECT_EQ(recorder.count(), 2);
  eosUnsubscribe("never-subscribed", &recorder, kSlot);  // harmless
}

TEST(EventBus, NamesDifferByCase) {
  Recorder recorder;
  eosSubscribe("userjoined", &recorder, kSlot);
  eosPublish("UserJoined", {1});
  EXPECT_EQ(recorder.count(), 0);
}

TEST(EventBus, EventsFromSeveralThreadsReachTheGuiThreadInOrderPerThread) {
  constexpr int kThreads = 4;
  constexpr int kEvents = 200;
  Recorder recorder;
  eosSubscribe("CallBackMediaMessage", &recorder, kSlot);

  std::vector<std::unique_ptr<QThread>> threads;
  std::atomic<int> published{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back(QThread::create([t, &published] {
      for (int i = 0; i < kEvents; ++i) {
        eosPublish("CallBackMediaMessage", {t, i, QString("frame %1/%2").arg(t).arg(i)});
        ++published;
      }
    }));
    threads.back()->start();
  }
  // Slots run on the GUI thread only, so nothing has arrived before the GUI loop runs.
  for (auto& thread : threads) thread->wait();
  EXPECT_EQ(published.load(), kThreads * kEvents);
  EXPECT_EQ(recorder.count(), 0);

  ASSERT_TRUE(processEventsUntil([&] { return recorder.count() >= kThreads * kEvents; }));
  QCoreApplication::processEvents();
  const QList<Recorder::Call> calls = recorder.calls();
  EXPECT_EQ(calls.size(), kThreads * kEvents);
  int next[kThreads] = {};
  for (const auto& call : calls) {
    EXPECT_EQ(call.thread, QThread::currentThread());
    ASSERT_EQ(call.args.size(), 3);
    const int t = call.args[0].toInt();
    const int i = call.args[1].toInt();
    ASSERT_GE(t, 0);
    ASSERT_LT(t, kThreads);
    EXPECT_EQ(i, next[t]) << "thread " << t;
    next[t] = i + 1;
    EXPECT_EQ(call.args[2].toString(), QString("frame %1/%2").arg(t).arg(i));
  }
}

TEST(EventBus, ADestroyedSubscriberIsNeverCalled) {
  auto doomed = std::make_unique<Recorder>();
  Recorder witness;
  eosSubscribe("AudioVolume", doomed.get(), kSlot);
  eosSubscribe("AudioVolume", &witness, kSlot);

  // Events already queued for the GUI thread when the subscriber goes.
  runOnNewThread([] {
    for (int i = 0; i < 50; ++i) eosPublish("AudioVolume", {i});
  });
  doomed.reset();
  ASSERT_TRUE(processEventsUntil([&] { return witness.count() >= 50; }));

  // A subscriber destroyed while another thread keeps publishing.
  auto second = std::make_unique<Recorder>();
  eosSubscribe("AudioVolume", second.get(), kSlot);
  std::atomic<bool> stop{false};
  std::unique_ptr<QThread> publisher(QThread::create([&stop] {
    for (int i = 0; !stop.load(); ++i) {
      eosPublish("AudioVolume", {i});
      QThread::usleep(50);
    }
  }));
  publisher->start();
  ASSERT_TRUE(processEventsUntil([&] { return second->count() >= 20; }));
  second.reset();
  const int seen = witness.count();
  ASSERT_TRUE(processEventsUntil([&] { return witness.count() >= seen + 20; }));
  stop = true;
  publisher->wait();
  QCoreApplication::processEvents();
  EXPECT_FALSE(Recorder::calledAfterDestruction().load());
}

TEST(EventBus, ANewThreadPublishingTheSameNameIsConnectedAfresh) {
  Recorder recorder;
  eosSubscribe("onNetworkQuality", &recorder, kSlot);
  runOnNewThread([] { eosPublish("onNetworkQuality", {1}); });
  runOnNewThread([] { eosPublish("onNetworkQuality", {2}); });
  ASSERT_TRUE(processEventsUntil([&] { return recorder.count() >= 2; }));
  QCoreApplication::processEvents();
  const QList<Recorder::Call> calls = recorder.calls();
  ASSERT_EQ(calls.size(), 2);
  EXPECT_EQ(calls[0].args, QVariantList{1});
  EXPECT_EQ(calls[1].args, QVariantList{2});
}

TEST(EventBus, SubscribersOnSeveralThreadsEachGetTheEventOnTheirThread) {
  // A second subscribing thread with an event loop of its own.
  QThread worker;
  worker.start();
  Recorder remote;
  remote.moveToThread(&worker);
  QMetaObject::invokeMethod(
      &remote, [&remote] { eosSubscribe("ssoundResult", &remote, kSlot); }, Qt::BlockingQueuedConnection);
  Recorder local;
  eosSubscribe("ssoundResult", &local, kSlot);

  MessageCapture capture;
  runOnNewThread([] { eosPublish("ssoundResult", {0, QStringLiteral("{}"), QStringLiteral("id"), 0}); });
  ASSERT_TRUE(processEventsUntil([&] { return local.count() == 1 && remote.count() == 1; }));
  EXPECT_EQ(local.calls().first().thread, QThread::currentThread());
  EXPECT_EQ(remote.calls().first().thread, &worker);
  EXPECT_EQ(remote.calls().first().args.size(), 4);

  // The first publisher of the name connected itself to both subscriber dispatchers.
  int lines = 0;
  for (const QString& message : MessageCapture::messages()) {
    if (message.startsWith("Eos connect ") && message.contains("ssoundResult") && message.endsWith("true")) ++lines;
  }
  EXPECT_EQ(lines, 2);

  QMetaObject::invokeMethod(
      &remote, [&remote] { remote.moveToThread(QCoreApplication::instance()->thread()); },
      Qt::BlockingQueuedConnection);
  worker.quit();
  worker.wait();
}

TEST(EventBus, AttachedSignalsPublishWithoutArguments) {
  Recorder recorder;
  eosSubscribe("onVideoStopped", &recorder, SLOT(onNoArgs()));
  Sender sender;
  eosAttachSignal(&sender, SIGNAL(fired()), "onVideoStopped");
  eosAttachSignal(&sender, SIGNAL(fired()), "onVideoStopped");  // attaching twice makes one connection
  emit sender.fired();
  ASSERT_EQ(recorder.count(), 1);
  EXPECT_EQ(recorder.calls().first().args, QVariantList{QStringLiteral("no args")});
  eosDetachSignal(&sender, SIGNAL(fired()), "onVideoStopped");
  emit sender.fired();
  EXPECT_EQ(recorder.count(), 1);
  eosDetachSignal(&sender, SIGNAL(fired()), "never-attached");  // harmless
}

}  // namespace

#include "eventbus_test.moc"
