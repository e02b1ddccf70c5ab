#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>

namespace lumtest {

// Collects the Qt messages raised on any thread while it lives, in place of the installed handler.
class MessageCapture {
 public:
  MessageCapture() {
    clear();
    previous_ = qInstallMessageHandler(&MessageCapture::handle);
  }
  ~MessageCapture() { qInstallMessageHandler(previous_); }
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

  static QStringList messages() {
    QMutexLocker lock(&mutex());
    return store();
  }
  static void clear() {
    QMutexLocker lock(&mutex());
    store().clear();
  }
  // Whether a message containing part was raised.
  static bool saw(const QString& part) {
    const QStringList all = messages();
    return std::any_of(all.begin(), all.end(), [&](const QString& m) { return m.contains(part); });
  }

 private:
  static QStringList& store() {
    static QStringList all;
    return all;
  }
  static QMutex& mutex() {
    static QMutex m;
    return m;
  }
  static void handle(QtMsgType, const QMessageLogContext&, const QString& msg) {
    QMutexLocker lock(&mutex());
    store().append(msg);
  }

  QtMessageHandler previous_;
};

}  // namespace lumtest
