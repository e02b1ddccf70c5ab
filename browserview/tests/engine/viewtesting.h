#pragma once

// What the browser-view tests share: the host's notify receiver and the waits on the event loop.
#include "browsermessage.h"
#include "platform/postedmessage.h"
#include "eventloopwait.h"

#include <QCoreApplication>
#include <QObject>
#include <QVariant>
#include <QWebEnginePage>

#include <functional>
#include <string>
#include <vector>

namespace viewtest {

struct Notification {
  unsigned int message = 0;
  std::string text;  // the JSON text, empty for none
};

// The host's notify window: keeps what arrives, frees the texts as a host does.
class Receiver : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() != platform::PostedMessageEvent::eventType()) return QObject::event(event);
    auto* posted = static_cast<platform::PostedMessageEvent*>(event);
    if (posted->wParam() != BROWSER_MSG_MAGIC) return true;
    Notification record{posted->message(), std::string()};
    if (posted->lParam() != 0) {
      auto* text = reinterpret_cast<std::string*>(posted->lParam());
      record.text = *text;
      delete text;
    }
    received.push_back(record);
    if (onMessage) onMessage(record);
    return true;
  }
  std::vector<unsigned int> messages() const {
    std::vector<unsigned int> numbers;
    for (const auto& record : received) numbers.push_back(record.message);
    return numbers;
  }
  size_t count(unsigned int message) const {
    size_t n = 0;
    for (const auto& record : received) n += record.message == message ? 1 : 0;
    return n;
  }
  std::string textOf(unsigned int message) const {
    for (const auto& record : received) {
      if (record.message == message) return record.text;
    }
    return std::string();
  }

  std::vector<Notification> received;
  std::function<void(const Notification&)> onMessage;
};

// Runs the event loop until the condition holds; the deadline only keeps a broken run from hanging.
inline bool waitFor(const std::function<bool()>& condition) { return lumtest::processEventsUntil(condition, 60000); }

// Lets what is queued now run, so that anything that would follow has its chance to arrive.
inline void settle() { lumtest::settle(200); }

inline QVariant runScript(QWebEnginePage* page, const QString& script) {
  QVariant result;
  bool done = false;
  page->runJavaScript(script, [&](const QVariant& value) {
    result = value;
    done = true;
  });
  waitFor([&] { return done; });
  return result;
}


}  // namespace viewtest
