#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

// The process-wide switchboard through which network results reach the objects waiting for them. A
// result is (notification id, result code, text); every observer of the id gets it through its
// invokable `notified(int notificationId, int ret, QString value)`.
//
// The centre lives on the GUI thread, where observers register and notify runs; producers on other
// threads call notify through QMetaObject::invokeMethod, which queues the call to the GUI thread in the
// order it was posted. The centre does not own observers, but never calls one that has been destroyed,
// whether or not it removed itself.
class CNotificationCenter : public QObject {
  Q_OBJECT

 public:
  // The one centre, made on the first call and deleted at exit. It lives on the application's thread
  // whichever thread makes it (made before the application object, on the thread that makes it).
  static CNotificationCenter* instance();

  // Registers observer for notificationId (once: adding the same pair again changes nothing). A null
  // observer is ignored.
  Q_INVOKABLE void addObserver(int notificationId, QObject* observer);
  Q_INVOKABLE void removeObserver(int notificationId, QObject* observer);
  // Removes observer from every id.
  Q_INVOKABLE void removeObserver(QObject* observer);
  // Calls notified(notificationId, ret, value) on the observers the id has when the call starts;
  // observers added or removed meanwhile do not change that delivery. An observer without a matching
  // notified is skipped.
  Q_INVOKABLE void notify(int notificationId, int ret, QString value);
  // Calls notify on the one centre from any thread: directly on the centre's thread, queued in the order
  // posted from the others.
  static void post(int notificationId, int ret, const QString& value);

 private:
  CNotificationCenter() = default;

  // Observers per id; an observer that is destroyed reads as null and is dropped.
  QHash<int, QList<QPointer<QObject>>> m_observers;
};
