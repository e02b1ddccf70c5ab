/*
 * Keeps one lazily made centre that maps each notification id to weak observer pointers. Observers
 * register through addObserver. Producers call post, which runs notify on the centre's thread, and
 * notify invokes each observer's notified through Qt's meta-object system.
 */
#include "cnotificationcenter.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {

// Atomic, so the lock-free fast path in instance can read it from any thread.
std::atomic<CNotificationCenter*> centre{nullptr};
std::mutex centreCreation;

// Swaps in null before deleting, so a later instance call made during exit makes a new centre
// instead of returning a freed one.
void deleteCentre() { delete centre.exchange(nullptr); }

// Drops the entries of observers that have been destroyed.
void prune(QList<QPointer<QObject>>& observers) {
  observers.erase(std::remove_if(observers.begin(), observers.end(), [](const QPointer<QObject>& o) { return o.isNull(); }),
                  observers.end());
}

}  // namespace

CNotificationCenter* CNotificationCenter::instance() {
  // Acquire pairs with the release store below, so a thread that sees the pointer also sees the
  // centre fully built.
  if (CNotificationCenter* existing = centre.load(std::memory_order_acquire)) return existing;
  std::lock_guard<std::mutex> lock(centreCreation);
  // Checked again under the lock, so two threads racing on the first call make only one centre.
  if (!centre.load(std::memory_order_relaxed)) {
    auto* made = new CNotificationCenter;
    // Observers and notify live on the GUI thread, whichever thread asks first: a centre left on a
    // worker would queue every producer's call to a thread that may have ended.
    if (QCoreApplication* application = QCoreApplication::instance()) made->moveToThread(application->thread());
    centre.store(made, std::memory_order_release);
    // Registered only within this branch, so the exit routine is added once.
    std::atexit(deleteCentre);
  }
  return centre.load(std::memory_order_relaxed);
}

void CNotificationCenter::addObserver(int notificationId, QObject* observer) {
  if (!observer) return;
  QList<QPointer<QObject>>& observers = m_observers[notificationId];
  // Pruning on each add stops ids that are only ever added to from gathering dead entries.
  prune(observers);
  for (const auto& existing : observers) {
    if (existing.data() == observer) return;
  }
  observers.append(QPointer<QObject>(observer));
}

void CNotificationCenter::removeObserver(int notificationId, QObject* observer) {
  auto it = m_observers.find(notificationId);
  if (it == m_observers.end()) return;
  // Also drops entries of destroyed observers as it removes the given one.
  it->erase(std::remove_if(it->begin(), it->end(),
                           [observer](const QPointer<QObject>& o) { return o.isNull() || o.data() == observer; }),
            it->end());
}

void CNotificationCenter::removeObserver(QObject* observer) {
  // Goes through every id the hash holds; an id whose list becomes empty stays as a key.
  for (auto it = m_observers.begin(); it != m_observers.end(); ++it) removeObserver(it.key(), observer);
}

void CNotificationCenter::notify(int notificationId, int ret, QString value) {
  auto it = m_observers.constFind(notificationId);
  if (it == m_observers.constEnd()) return;
  // A copy, so observers that add or remove themselves during delivery leave this loop's list
  // unchanged.
  const QList<QPointer<QObject>> snapshot = *it;
  for (const QPointer<QObject>& observer : snapshot) {
    if (observer.isNull()) continue;  // destroyed, possibly by an earlier observer of this delivery
    // Automatic connection calls observers on the centre's thread directly and queues the call to
    // others. When no matching notified exists, invokeMethod fails and the observer is skipped.
    QMetaObject::invokeMethod(observer.data(), "notified", Qt::AutoConnection, Q_ARG(int, notificationId),
                              Q_ARG(int, ret), Q_ARG(QString, value));
  }
}

void CNotificationCenter::post(int notificationId, int ret, const QString& value) {
  // Through instance(), so the centre is made on demand. The call runs directly on the centre's
  // thread and is queued from any other thread.
  QMetaObject::invokeMethod(instance(), "notify", Qt::AutoConnection, Q_ARG(int, notificationId), Q_ARG(int, ret),
                            Q_ARG(QString, value));
}
