/*
 * Keeps one scheduler per thread, made on first use through thread storage, and a process-wide
 * registry of the living schedulers. Each scheduler owns publisher and subscriber dispatchers by
 * name. When one is made, it is connected under the registry mutex to the opposite-role
 * dispatchers of that name in every registered scheduler, its own included. Publishing emits the
 * publisher's signal, which Qt forwards to each connected subscriber dispatcher (directly in the
 * same thread, queued across threads) and from there to the subscribed slots. The free eos
 * functions go through the calling thread's scheduler.
 */
#include "geosobserverscheduler.h"

#include "geosobserverdispatcher.h"

#include <QDebug>
#include <QList>
#include <QSharedPointer>
#include <QThreadStorage>

#include <atomic>

namespace {

// Written the way the SIGNAL and SLOT macros write them, so they suit the text-based connect and
// disconnect used with the callers' texts.
const char kUpdatedSignal[] = "2updated(QVariantList)";
const char kEmitWithoutArgsSlot[] = "1emitUpdatedSignalWithoutArgs()";

// Every living scheduler of the process, in creation order. Creating a dispatcher and connecting it to
// the other threads' dispatchers is one step under this mutex, so that each pair of a publisher and a
// subscriber dispatcher of a name is connected exactly once, whichever thread comes first.
struct EosSchedulerRegistry {
  EosSchedulerRegistry() { alive.store(true); }
  ~EosSchedulerRegistry() { alive.store(false); }

  QMutex mutex;
  QList<GEosObserverScheduler*> schedulers;
  static std::atomic<bool> alive;
};

// Constant-initialised, so it reads false before the registry is built and can still be read after
// it is destroyed.
std::atomic<bool> EosSchedulerRegistry::alive{false};

// The registry; null once it has been destroyed at process exit.
EosSchedulerRegistry* eosSchedulerRegistry() {
  static EosSchedulerRegistry registry;
  // Schedulers destroyed after the registry at exit get null here and skip unregistering.
  return EosSchedulerRegistry::alive.load() ? &registry : nullptr;
}

QThreadStorage<QSharedPointer<GEosObserverScheduler>>& schedulerStorage() {
  static QThreadStorage<QSharedPointer<GEosObserverScheduler>> storage;
  return storage;
}

GEosObserverDispatcher* lookUp(const QHash<QString, GEosObserverDispatcher*>& table, const QString& name) {
  return table.value(name, nullptr);
}

}  // namespace

GEosObserverScheduler::GEosObserverScheduler() {
  if (EosSchedulerRegistry* registry = eosSchedulerRegistry()) {
    QMutexLocker lock(&registry->mutex);
    registry->schedulers.append(this);
  }
}

GEosObserverScheduler::~GEosObserverScheduler() {
  if (EosSchedulerRegistry* registry = eosSchedulerRegistry()) {
    QMutexLocker lock(&registry->mutex);
    registry->schedulers.removeOne(this);
  }
  // The dispatchers are children and go with the QObject base, which disconnects them everywhere.
}

GEosObserverScheduler* GEosObserverScheduler::current() {
  auto& storage = schedulerStorage();
  // QThreadStorage deletes its data when the thread ends, and the shared pointer then deletes the
  // scheduler.
  if (!storage.hasLocalData()) storage.setLocalData(QSharedPointer<GEosObserverScheduler>::create());
  return storage.localData().data();
}

GEosObserverDispatcher* GEosObserverScheduler::publisher(const QString& name, bool create) {
  return dispatcher(Role::Publisher, name, create);
}

GEosObserverDispatcher* GEosObserverScheduler::subscriber(const QString& name, bool create) {
  return dispatcher(Role::Subscriber, name, create);
}

GEosObserverDispatcher* GEosObserverScheduler::dispatcher(Role role, const QString& name, bool create) {
  // Only this thread writes its own tables, so its lookups need no lock.
  if (GEosObserverDispatcher* found = lookUp(table(role), name)) return found;
  if (!create) return nullptr;

  EosSchedulerRegistry* registry = eosSchedulerRegistry();
  // The registry lock is held from creation through connecting. Another thread making the opposite
  // dispatcher of this name therefore either finds this one or is found here. With no registry the
  // locker does nothing.
  QMutexLocker registryLock(registry ? &registry->mutex : nullptr);
  // Parented to the scheduler, so it belongs to this thread and is deleted with it.
  auto* made = new GEosObserverDispatcher(this);
  {
    QMutexLocker lock(&tableMutex(role));
    table(role).insert(name, made);
  }
  if (!registry) return made;
  // Publishers connect to the subscriber dispatchers of every thread, subscribers to the publishers.
  const Role other = role == Role::Publisher ? Role::Subscriber : Role::Publisher;
  // Example: thread A made publisher "x" earlier. When thread B creates subscriber "x", this loop
  // finds A's publisher and connects it to B's new dispatcher.
  for (GEosObserverScheduler* scheduler : qAsConst(registry->schedulers)) {
    QMutexLocker lock(&scheduler->tableMutex(other));
    GEosObserverDispatcher* peer = lookUp(scheduler->table(other), name);
    if (!peer) continue;
    if (role == Role::Publisher) {
      const bool connected = static_cast<bool>(
          QObject::connect(made, &GEosObserverDispatcher::updated, peer, &GEosObserverDispatcher::updated));
      qDebug().noquote() << "Eos connect " << name << " :" << connected;
    } else {
      QObject::connect(peer, &GEosObserverDispatcher::updated, made, &GEosObserverDispatcher::updated);
    }
  }
  return made;
}

void GEosObserverScheduler::subscribe(const QString& name, QObject* receiver, const char* slot) {
  // There is no Qt::UniqueConnection, so subscribing the same slot twice delivers each event
  // twice.
  QObject::connect(subscriber(name, true), kUpdatedSignal, receiver, slot);
}

void GEosObserverScheduler::unsubscribe(const QString& name, QObject* receiver, const char* slot) {
  if (GEosObserverDispatcher* dispatcher = subscriber(name, false)) {
    QObject::disconnect(dispatcher, kUpdatedSignal, receiver, slot);
  }
}

void GEosObserverScheduler::publish(const QString& name, const QVariantList& args) {
  // Makes the publisher when missing, so a first publish still reaches subscribers already present
  // in any thread.
  emit publisher(name, true)->updated(args);
}

void GEosObserverScheduler::attachSignal(QObject* sender, const char* signal, const QString& name) {
  // Qt::UniqueConnection stops repeated attaching from publishing twice. The sender's own
  // arguments are dropped, so subscribers get an empty list.
  QObject::connect(sender, signal, publisher(name, true), kEmitWithoutArgsSlot, Qt::UniqueConnection);
}

void GEosObserverScheduler::detachSignal(QObject* sender, const char* signal, const QString& name) {
  if (GEosObserverDispatcher* dispatcher = publisher(name, false)) {
    QObject::disconnect(sender, signal, dispatcher, kEmitWithoutArgsSlot);
  }
}

void eosSubscribe(const char* name, QObject* receiver, const char* slot) {
  GEosObserverScheduler::current()->subscribe(QString::fromLatin1(name), receiver, slot);
}

void eosUnsubscribe(const char* name, QObject* receiver, const char* slot) {
  GEosObserverScheduler::current()->unsubscribe(QString::fromLatin1(name), receiver, slot);
}

void eosPublish(const char* name, const QVariantList& args) {
  GEosObserverScheduler::current()->publish(QString::fromLatin1(name), args);
}

void eosAttachSignal(QObject* sender, const char* signal, const char* name) {
  GEosObserverScheduler::current()->attachSignal(sender, signal, QString::fromLatin1(name));
}

void eosDetachSignal(QObject* sender, const char* signal, const char* name) {
  GEosObserverScheduler::current()->detachSignal(sender, signal, QString::fromLatin1(name));
}
