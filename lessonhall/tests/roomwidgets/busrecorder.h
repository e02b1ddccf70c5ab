#pragma once

#include "geosobserverscheduler.h"

#include <QObject>
#include <QVariantList>

#include <vector>

// Keeps every event of one name that the bus hands it on this thread.
class BusRecorder : public QObject {
  Q_OBJECT

 public:
  explicit BusRecorder(const char* name) : m_name(name) { eosSubscribe(name, this, SLOT(onEvent(QVariantList))); }
  ~BusRecorder() override { eosUnsubscribe(m_name, this, SLOT(onEvent(QVariantList))); }

  const std::vector<QVariantList>& events() const { return m_events; }

 public slots:
  void onEvent(QVariantList args) { m_events.push_back(args); }

 private:
  const char* m_name;
  std::vector<QVariantList> m_events;
};
