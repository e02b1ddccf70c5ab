/*
 * Collects every payload of one named bus event by subscribing a slot in the constructor and
 * unsubscribing in the destructor. A mutex guards the list, so events(), count() and clear() may
 * be called from another thread. events() and count() work on a copy.
 */
#pragma once

#include "geosobserverscheduler.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QVariantList>

// Keeps every payload of one bus event that reaches this thread.
class SpeechEventRecorder : public QObject {
  Q_OBJECT

 public:
  explicit SpeechEventRecorder(const char* name) : name_(name) {
    eosSubscribe(name, this, SLOT(onEvent(const QVariantList&)));
  }
  ~SpeechEventRecorder() override { eosUnsubscribe(name_, this, SLOT(onEvent(const QVariantList&))); }

  QList<QVariantList> events() const {
    QMutexLocker lock(&mutex_);
    return events_;
  }
  int count() const { return events().size(); }
  void clear() {
    QMutexLocker lock(&mutex_);
    events_.clear();
  }

 public slots:
  void onEvent(const QVariantList& args) {
    QMutexLocker lock(&mutex_);
    events_.append(args);
  }

 private:
  // Only the pointer is stored, so the name must outlive the recorder for the unsubscribe in the
  // destructor.
  const char* name_;
  mutable QMutex mutex_;
  QList<QVariantList> events_;
};
