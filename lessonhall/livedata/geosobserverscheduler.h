#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariantList>

class GEosObserverDispatcher;

// The named-event bus: events named by a text carry a QVariantList from publishers to subscribers
// anywhere in the process. Each thread has one scheduler; a published event reaches every slot
// subscribed to its name, on the subscriber's thread (synchronously when that is the publishing
// thread), in publication order per publishing thread. Events are not stored: nobody subscribed, nobody
// gets them. Threads that subscribe must run an event loop to receive events from other threads.
class GEosObserverScheduler : public QObject {
 public:
  GEosObserverScheduler();
  ~GEosObserverScheduler() override;

  // The calling thread's scheduler, created on first use and deleted when the thread ends.
  static GEosObserverScheduler* current();

  // slot and signal are texts as the SLOT and SIGNAL macros make them.
  void subscribe(const QString& name, QObject* receiver, const char* slot);
  void unsubscribe(const QString& name, QObject* receiver, const char* slot);
  void publish(const QString& name, const QVariantList& args);
  void attachSignal(QObject* sender, const char* signal, const QString& name);
  void detachSignal(QObject* sender, const char* signal, const QString& name);

  // This thread's dispatcher of the name in the role; made (and connected to the other threads') when
  // missing and create is true, else null.
  GEosObserverDispatcher* publisher(const QString& name, bool create);
  GEosObserverDispatcher* subscriber(const QString& name, bool create);

 private:
  enum class Role { Publisher, Subscriber };
  GEosObserverDispatcher* dispatcher(Role role, const QString& name, bool create);
  QHash<QString, GEosObserverDispatcher*>& table(Role role) {
    return role == Role::Publisher ? m_publishers : m_subscribers;
  }
  QMutex& tableMutex(Role role) { return role == Role::Publisher ? m_publisherMutex : m_subscriberMutex; }

  // Only the owning thread writes the tables, under the registry mutex and the table's own mutex;
  // other threads read them under the table's mutex while connecting.
  QMutex m_publisherMutex;
  QMutex m_subscriberMutex;
  QHash<QString, GEosObserverDispatcher*> m_publishers;
  QHash<QString, GEosObserverDispatcher*> m_subscribers;
};

// The bus for the calling thread.
void eosSubscribe(const char* name, QObject* receiver, const char* slot);
void eosUnsubscribe(const char* name, QObject* receiver, const char* slot);
void eosPublish(const char* name, const QVariantList& args);
void eosAttachSignal(QObject* sender, const char* signal, const char* name);
void eosDetachSignal(QObject* sender, const char* signal, const char* name);
