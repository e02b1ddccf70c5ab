/*
 * Tests the layer that gives a QObject a message handle and delivers posted and sent messages to
 * it as PostedMessageEvent. messageWindowOf registers a receiver on its own thread and hands back
 * one handle per receiver. postMessage queues an event that is handled later on the receiver's
 * thread. sendMessage runs the handler at once on the same thread, or holds a caller on another
 * thread until the handler is done, and returns the handler's result. Payloads posted with a drop
 * callback are freed through it when they are never delivered, and the counter for that is reset
 * before each test.
 */
#include "platform/postedmessage.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// One message as the handler saw it, with the thread it ran on, so the cross-thread tests can
// check where delivery happened.
struct Seen {
  unsigned int message;
  std::uintptr_t wParam;
  std::intptr_t lParam;
  QThread* thread;
};

// A receiver that records what reaches it and answers sent messages with message + 1.
class Receiver : public QObject {
 public:
  std::vector<Seen> seen;
  // Runs inside the handler after the message is recorded, so a test can quit its loop or read
  // lent data while a sender is still held.
  std::function<void(const Seen&)> onMessage;

  // Only PostedMessageEvent is taken; other events go to QObject so ordinary Qt handling still
  // works. Sent message 4037 is answered with 4038.
  bool event(QEvent* e) override {
    if (e->type() != PostedMessageEvent::eventType()) return QObject::event(e);
    auto* m = static_cast<PostedMessageEvent*>(e);
    seen.push_back({m->message(), m->wParam(), m->lParam(), QThread::currentThread()});
    if (onMessage) onMessage(seen.back());
    m->setResult(static_cast<std::intptr_t>(m->message()) + 1);
    return true;
  }
};

// Counts drop-callback calls; SetUp resets it so every test starts at zero.
std::atomic<int> dropped{0};
// Frees the int a test allocated with new, so each count stands for one payload freed.
void countDrop(std::intptr_t lParam) {
  ++dropped;
  delete reinterpret_cast<int*>(lParam);
}

// Handles what is already queued on the calling thread, which is where messages to a receiver
// created on this thread are delivered.
void drainEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

class PostedMessages : public testing::Test {
 protected:
  void SetUp() override { dropped = 0; }
};

// Four posts are not handled during postMessage, then arrive in post order with wParam and lParam
// unchanged, including the negative lParam -7.
TEST_F(PostedMessages, PostIsQueuedAndArrivesInOrderWithItsParts) {
  Receiver receiver;
  MessageWindow window = messageWindowOf(&receiver);
  ASSERT_NE(window, 0u);
  EXPECT_EQ(messageWindowOf(&receiver), window);  // one handle per receiver
  EXPECT_TRUE(isMessageWindow(window));
  for (unsigned int m = 4025; m <= 4028; ++m) EXPECT_TRUE(postMessage(window, m, 0x5AA23FF6, -7));
  EXPECT_TRUE(receiver.seen.empty());  // nothing runs inside the post
  drainEvents();
  ASSERT_EQ(receiver.seen.size(), 4u);
  for (unsigned int i = 0; i < 4; ++i) {
    EXPECT_EQ(receiver.seen[i].message, 4025 + i);
    EXPECT_EQ(receiver.seen[i].wParam, 0x5AA23FF6u);
    EXPECT_EQ(receiver.seen[i].lParam, -7);
  }
}

// Once the receiver is destroyed its handle fails every call, and a failed post leaves the payload
// with the caller.
TEST_F(PostedMessages, NoReceiverMeansFailureAndTheSenderKeepsItsData) {
  MessageWindow gone = 0;
  {
    Receiver receiver;
    gone = messageWindowOf(&receiver);
  }
  EXPECT_FALSE(isMessageWindow(gone));
  int* payload = new int(1);
  EXPECT_FALSE(postMessage(gone, 4029, 1, reinterpret_cast<std::intptr_t>(payload), countDrop));
  EXPECT_FALSE(postMessage(0, 4029, 1, reinterpret_cast<std::intptr_t>(payload), countDrop));
  // The same payload was offered twice and both posts failed, so the drop callback never ran and
  // the test frees it itself.
  EXPECT_EQ(dropped, 0);  // not the layer's to free
  delete payload;

  // Starts true so that the false afterwards shows sendMessage wrote it.
  bool delivered = true;
  EXPECT_EQ(sendMessage(gone, 4037, 1, 0, &delivered), 0);
  EXPECT_FALSE(delivered);
  EXPECT_FALSE(isMessageWindow(0));
  EXPECT_EQ(messageWindowOf(nullptr), 0u);
}

// Two posts are pending when the receiver goes; the drain runs the drop callback once for each, so
// dropped becomes 2, and the dead handle then refuses further posts.
TEST_F(PostedMessages, AReceiverDestroyedBeforeDeliveryFreesWhatWasPosted) {
  auto receiver = std::make_unique<Receiver>();
  MessageWindow window = messageWindowOf(receiver.get());
  ASSERT_TRUE(postMessage(window, 4031, 1, reinterpret_cast<std::intptr_t>(new int(2)), countDrop));
  ASSERT_TRUE(postMessage(window, 4032, 1, reinterpret_cast<std::intptr_t>(new int(3)), countDrop));
  receiver.reset();
  drainEvents();
  EXPECT_EQ(dropped, 2);
  EXPECT_FALSE(postMessage(window, 4033, 1, 0));
}

// Hosts are widgets: their own destruction runs first, and what was posted to them is still freed.
TEST_F(PostedMessages, WidgetReceiversGetMessagesAndFreeWhatTheyMissed) {
  // Counts messages and sets no result, so a send to it returns 0.
  class WidgetReceiver : public QWidget {
   public:
    int got = 0;
    bool event(QEvent* e) override {
      if (e->type() != PostedMessageEvent::eventType()) return QWidget::event(e);
      ++got;
      return true;
    }
  };
  auto widget = std::make_unique<WidgetReceiver>();
  MessageWindow window = messageWindowOf(widget.get());
  ASSERT_TRUE(postMessage(window, 4027, 1, 0));
  drainEvents();
  EXPECT_EQ(widget->got, 1);
  EXPECT_EQ(sendMessage(window, 4037, 1, 0), 0);
  EXPECT_EQ(widget->got, 2);
  ASSERT_TRUE(postMessage(window, 4029, 1, reinterpret_cast<std::intptr_t>(new int(4)), countDrop));
  // One post is still pending when the widget is destroyed, so one payload is dropped.
  widget.reset();
  drainEvents();
  EXPECT_EQ(dropped, 1);
  EXPECT_FALSE(isMessageWindow(window));
}

// A delivered payload belongs to the receiver, so the drop callback is not run and dropped stays
// 0.
TEST_F(PostedMessages, DeliveredMessagesBelongToTheReceiver) {
  Receiver receiver;
  MessageWindow window = messageWindowOf(&receiver);
  int payload = 5;
  ASSERT_TRUE(postMessage(window, 4029, 1, reinterpret_cast<std::intptr_t>(&payload), countDrop));
  drainEvents();
  EXPECT_EQ(receiver.seen.size(), 1u);
  EXPECT_EQ(dropped, 0);
}

// Two posts come from a plain thread; the loop ends when message 2 is handled, and the handling
// ran on the test's thread.
TEST_F(PostedMessages, PostsFromAnotherThreadArriveOnTheReceiversThread) {
  Receiver receiver;
  MessageWindow window = messageWindowOf(&receiver);
  QEventLoop loop;
  receiver.onMessage = [&](const Seen& s) {
    if (s.message == 2) loop.quit();
  };
  std::thread sender([window] {
    postMessage(window, 1, 0, 0);
    postMessage(window, 2, 0, 0);
  });
  loop.exec();
  sender.join();
  ASSERT_EQ(receiver.seen.size(), 2u);
  EXPECT_EQ(receiver.seen[0].message, 1u);
  EXPECT_EQ(receiver.seen[0].thread, QThread::currentThread());
}

// Another thread cannot register a receiver and gets 0, which is why fromElsewhere starts at 1.
// Once the receiver's own thread has registered it, any thread gets the same handle.
TEST_F(PostedMessages, RegistrationNeedsTheReceiversThread) {
  Receiver receiver;
  MessageWindow fromElsewhere = 1;
  std::thread([&] { fromElsewhere = messageWindowOf(&receiver); }).join();
  EXPECT_EQ(fromElsewhere, 0u);
  MessageWindow own = messageWindowOf(&receiver);
  ASSERT_NE(own, 0u);
  std::thread([&] { fromElsewhere = messageWindowOf(&receiver); }).join();
  EXPECT_EQ(fromElsewhere, own);
}

// The handler runs inside the call and its result 4037 + 1 = 4038 comes back.
TEST_F(PostedMessages, SendOnTheSameThreadRunsAtOnce) {
  Receiver receiver;
  MessageWindow window = messageWindowOf(&receiver);
  bool delivered = false;
  EXPECT_EQ(sendMessage(window, 4037, 0x5AA23FF6, 9, &delivered), 4038);
  EXPECT_TRUE(delivered);
  ASSERT_EQ(receiver.seen.size(), 1u);
  EXPECT_EQ(receiver.seen[0].lParam, 9);
}

// The sending thread is held until the receiver has handled the message on its own thread, so data the
// sender lends for the call is still there while the receiver reads it.
TEST_F(PostedMessages, SendFromAnotherThreadWaitsUntilHandled) {
  // The handler reads an int that is local to the sender thread. That read only makes sense while
  // sendMessage is still blocking, and returnedBeforeHandled is how the test checks it.
  Receiver receiver;
  MessageWindow window = messageWindowOf(&receiver);
  std::atomic<bool> senderReturned{false};
  bool returnedBeforeHandled = true;
  int lentValue = 0;
  receiver.onMessage = [&](const Seen& s) {
    returnedBeforeHandled = senderReturned.load();
    lentValue = *reinterpret_cast<int*>(s.lParam);
  };
  std::intptr_t result = 0;
  bool delivered = false;
  QEventLoop loop;
  std::thread sender([&] {
    int lent = 42;
    result = sendMessage(window, 4037, 0x5AA23FF6, reinterpret_cast<std::intptr_t>(&lent), &delivered);
    senderReturned = true;
    // Queued so the quit runs on the test thread, which owns the loop.
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
  });
  loop.exec();
  sender.join();
  EXPECT_FALSE(returnedBeforeHandled);
  EXPECT_EQ(lentValue, 42);
  EXPECT_TRUE(delivered);
  EXPECT_EQ(result, 4038);
  ASSERT_EQ(receiver.seen.size(), 1u);
  EXPECT_EQ(receiver.seen[0].thread, QThread::currentThread());
}

// Whether the receiver dies before or after the send was queued for it, the sender is released and told
// that nothing was delivered.
TEST_F(PostedMessages, ASenderWaitingForAReceiverThatDiesIsReleased) {
  // The spin only makes sure the sender thread is running before the receiver goes, and delivered
  // starts true so its false proves it was written.
  auto receiver = std::make_unique<Receiver>();
  MessageWindow window = messageWindowOf(receiver.get());
  bool delivered = true;
  std::atomic<bool> started{false};
  std::thread sender([&] {
    started = true;
    sendMessage(window, 4037, 1, 0, &delivered);
  });
  while (!started) std::this_thread::yield();
  receiver.reset();
  sender.join();
  EXPECT_FALSE(delivered);
}

}  // namespace
