#include "platform/postedmessage.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform {

namespace {

// Live receivers by handle. A post checks and queues under the lock, and a receiver leaves the table
// under the same lock as it is destroyed, so no message is queued for a receiver that is going away.
struct Registry {
  std::mutex mutex;
  std::unordered_map<MessageWindow, QObject*> byHandle;
  std::unordered_map<const QObject*, MessageWindow> byObject;
  MessageWindow next = 1;
};

Registry& registry() {
  static Registry* instance = new Registry();  // outlives every receiver destroyed at exit
  return *instance;
}

// A sender waiting for its message to be handled on another thread.
class SendWait {
 public:
  void finish(bool delivered, std::intptr_t result) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
      delivered_ = delivered;
      result_ = result;
    }
    finished_.notify_all();
  }

  std::intptr_t wait(bool* delivered) {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [this] { return done_; });
    if (delivered) *delivered = delivered_;
    return result_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
  bool delivered_ = false;
  std::intptr_t result_ = 0;
};

// Takes a message to the receiver's thread. Qt deletes it after delivery, or undelivered when the
// receiver is destroyed first or the thread ends; either way the sender learns the outcome and an
// undelivered lParam is freed.
class CarrierEvent : public QEvent {
 public:
  static QEvent::Type carrierType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }

  CarrierEvent(unsigned int message, std::uintptr_t wParam, std::intptr_t lParam, DropLParam drop,
               std::shared_ptr<SendWait> wait)
      : QEvent(carrierType()), message_(message), wParam_(wParam), lParam_(lParam), drop_(drop),
        wait_(std::move(wait)) {}

  ~CarrierEvent() override {
    if (!delivered_ && drop_) drop_(lParam_);
    if (wait_) wait_->finish(delivered_, result_);
  }

  void deliverTo(QObject* receiver) {
    PostedMessageEvent event(message_, wParam_, lParam_);
    delivered_ = true;
    QCoreApplication::sendEvent(receiver, &event);
    result_ = event.result();
  }

 private:
  unsigned int message_;
  std::uintptr_t wParam_;
  std::intptr_t lParam_;
  DropLParam drop_;
  std::shared_ptr<SendWait> wait_;
  bool delivered_ = false;
  std::intptr_t result_ = 0;
};

// Sits on every receiver and opens the carriers on the receiver's own thread.
class MessageGate : public QObject {
 public:
  explicit MessageGate(QObject* receiver) : QObject(receiver) { setObjectName("platform::MessageGate"); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != CarrierEvent::carrierType()) return false;
    static_cast<CarrierEvent*>(event)->deliverTo(watched);
    return true;
  }
};

QObject* liveReceiver(MessageWindow window) {
  auto it = registry().byHandle.find(window);
  return it == registry().byHandle.end() ? nullptr : it->second;
}

}  // namespace

QEvent::Type PostedMessageEvent::eventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

MessageWindow messageWindowOf(QObject* receiver) {
  if (!receiver) return 0;
  Registry& reg = registry();
  {
    std::lock_guard<std::mutex> lock(reg.mutex);
    auto it = reg.byObject.find(receiver);
    if (it != reg.byObject.end()) return it->second;
  }
  if (receiver->thread() != QThread::currentThread()) return 0;

  receiver->installEventFilter(new MessageGate(receiver));
  MessageWindow handle = 0;
  {
    std::lock_guard<std::mutex> lock(reg.mutex);
    handle = reg.next++;
    reg.byHandle.emplace(handle, receiver);
    reg.byObject.emplace(receiver, handle);
  }
  QObject::connect(receiver, &QObject::destroyed, [handle](QObject* gone) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.byHandle.erase(handle);
    r.byObject.erase(gone);
  });
  return handle;
}

bool isMessageWindow(MessageWindow window) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  return liveReceiver(window) != nullptr;
}

bool postMessage(MessageWindow window, unsigned int message, std::uintptr_t wParam, std::intptr_t lParam,
                 DropLParam dropLParam) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  QObject* receiver = liveReceiver(window);
  if (!receiver) return false;
  QCoreApplication::postEvent(receiver, new CarrierEvent(message, wParam, lParam, dropLParam, nullptr));
  return true;
}

std::intptr_t sendMessage(MessageWindow window, unsigned int message, std::uintptr_t wParam, std::intptr_t lParam,
                          bool* delivered) {
  if (delivered) *delivered = false;
  std::shared_ptr<SendWait> wait;
  {
    std::lock_guard<std::mutex> lock(registry().mutex);
    QObject* receiver = liveReceiver(window);
    if (!receiver) return 0;
    if (receiver->thread() != QThread::currentThread()) {
      wait = std::make_shared<SendWait>();
      QCoreApplication::postEvent(receiver, new CarrierEvent(message, wParam, lParam, nullptr, wait),
                                  Qt::HighEventPriority);
    }
  }
  if (wait) return wait->wait(delivered);

  // On the receiver's own thread the receiver runs now. It cannot be destroyed by another thread
  // meanwhile, as it lives on this one.
  QObject* receiver = nullptr;
  {
    std::lock_guard<std::mutex> lock(registry().mutex);
    receiver = liveReceiver(window);
  }
  if (!receiver) return 0;
  PostedMessageEvent event(message, wParam, lParam);
  QCoreApplication::sendEvent(receiver, &event);
  if (delivered) *delivered = true;
  return event.result();
}

}  // namespace platform
