/*
 * Holds barrage texts until the next tick of its own 1000 ms timer, then hands them all out as one
 * JSON batch; add starts the timer and takeBatch, called on each timeout, drains the list.
 */
#include "barragequeue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

BarrageQueue::BarrageQueue() : m_timer(new QTimer) { m_timer->setInterval(1000); }

BarrageQueue::~BarrageQueue() {
  m_timer->stop();
  delete m_timer;
}

void BarrageQueue::add(const QString& text) {
  if (!m_timer->isActive()) m_timer->start();
  m_texts.append(text);
}

QString BarrageQueue::takeBatch() {
  QJsonArray items;
  for (const QString& text : m_texts) items.append(QJsonObject{{"message", text}, {"isSelf", 2}});
  const QString batch = QString::fromUtf8(QJsonDocument(QJsonObject{{"data", items}}).toJson(QJsonDocument::Compact));
  // A tick that finds nothing still returns {"data":[]} and stops the timer, so the next add
  // starts a fresh burst.
  if (m_texts.isEmpty())
    m_timer->stop();
  else
    m_texts.clear();
  return batch;
}
