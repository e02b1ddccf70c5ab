#pragma once

#include <QEvent>

#include <cstdint>

class QObject;

// Window messages inside one process: (message, wParam, lParam) delivered to a QObject as a
// PostedMessageEvent, either posted (queued for the receiver's thread) or sent (handled before the call
// returns). A receiver is named by a handle that dies with it, so a message for a receiver that is gone
// fails instead of reaching freed memory, and the sender knows to free what it owns.
namespace platform {

// 0 names no receiver. Handles are never reused.
using MessageWindow = std::uintptr_t;

// The receiver's handle, made on the first call. The first call must come from the receiver's own
// thread; from another thread it makes no handle and gives 0.
MessageWindow messageWindowOf(QObject* receiver);
// Whether the handle names a receiver that still exists.
bool isMessageWindow(MessageWindow window);

// What the receiver sees in QObject::event().
class PostedMessageEvent : public QEvent {
 public:
  static QEvent::Type eventType();

  PostedMessageEvent(unsigned int message, std::uintptr_t wParam, std::intptr_t lParam)
      : QEvent(eventType()), message_(message), wParam_(wParam), lParam_(lParam) {}

  unsigned int message() const { return message_; }
  std::uintptr_t wParam() const { return wParam_; }
  std::intptr_t lParam() const { return lParam_; }

  // The answer a sent message gives its sender.
  void setResult(std::intptr_t result) { result_ = result; }
  std::intptr_t result() const { return result_; }

 private:
  unsigned int message_;
  std::uintptr_t wParam_;
  std::intptr_t lParam_;
  std::intptr_t result_ = 0;
};

// Frees what lParam points to when a posted message is dropped undelivered.
using DropLParam = void (*)(std::intptr_t lParam);

// Queues the message for the receiver's thread. False when the handle names no live receiver: the
// sender still owns what lParam points to. After true it belongs to the receiver; should the receiver be
// destroyed before the message reaches it, dropLParam (when given) frees it instead.
bool postMessage(MessageWindow window, unsigned int message, std::uintptr_t wParam, std::intptr_t lParam,
                 DropLParam dropLParam = nullptr);

// Hands the message to the receiver and returns once the receiver has handled it, with the receiver's
// result. From another thread the call waits for the receiver's thread to run the message, so that thread
// must not be waiting for the caller. delivered (when given) tells whether the receiver got the message:
// false for a handle that names no live receiver, or one destroyed before it could handle the message.
std::intptr_t sendMessage(MessageWindow window, unsigned int message, std::uintptr_t wParam, std::intptr_t lParam,
                          bool* delivered = nullptr);

}  // namespace platform
