#pragma once

#include "eventloopwait.h"
#include "geosobserverscheduler.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QThread>
#include <QVariantList>

#include <initializer_list>
#include <map>
#include <memory>

// Keeps every payload of one bus event that reaches this thread, with the thread that read it.
class BusEventRecorder : public QObject {
  Q_OBJECT

 public:
  explicit BusEventRecorder(const QByteArray& name) : name_(name) {
    eosSubscribe(name_.constData(), this, SLOT(onEvent(const QVariantList&)));
  }
  ~BusEventRecorder() override { eosUnsubscribe(name_.constData(), this, SLOT(onEvent(const QVariantList&))); }

  QList<QVariantList> events;
  QList<QThread*> threads;

 public slots:
  void onEvent(const QVariantList& args) {
    events.append(args);
    threads.append(QThread::currentThread());
  }

 private:
  QByteArray name_;
};

// Recorders of several events on the calling thread.
class BusEvents {
 public:
  BusEvents(std::initializer_list<const char*> names) {
    for (const char* name : names) recorders_[name] = std::make_unique<BusEventRecorder>(name);
  }

  QList<QVariantList> events(const QByteArray& name) const { return recorders_.at(name)->events; }
  int count(const QByteArray& name) const { return recorders_.at(name)->events.size(); }
  QVariantList first(const QByteArray& name) const { return events(name).value(0); }
  QVariantList last(const QByteArray& name) const { return events(name).value(count(name) - 1); }
  // Runs this thread's events until the name was read count times.
  bool waitFor(const QByteArray& name, int count = 1) const {
    return lumtest::processEventsUntil([&] { return this->count(name) >= count; });
  }
  // Whether every event was read on the thread.
  bool allReadOn(QThread* thread) const {
    for (const auto& [name, recorder] : recorders_) {
      for (QThread* t : recorder->threads) {
        if (t != thread) return false;
      }
    }
    return true;
  }
  void clear() {
    for (auto& [name, recorder] : recorders_) {
      recorder->events.clear();
      recorder->threads.clear();
    }
  }

 private:
  std::map<QByteArray, std::unique_ptr<BusEventRecorder>> recorders_;
};
