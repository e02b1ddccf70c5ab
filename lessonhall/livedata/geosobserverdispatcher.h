#pragma once

#include <QObject>
#include <QVariantList>

// One event name in one role (publisher or subscriber) of one thread's scheduler. Publisher
// dispatchers' signals are connected to the subscriber dispatchers of the same name in every thread,
// and a subscriber dispatcher's signal to the slots subscribed from its thread.
class GEosObserverDispatcher : public QObject {
  Q_OBJECT

 public:
  explicit GEosObserverDispatcher(QObject* parent = nullptr) : QObject(parent) {}

 signals:
  void updated(QVariantList args);

 public slots:
  // Lets a sender's signal without arguments publish the event.
  void emitUpdatedSignalWithoutArgs();
};
