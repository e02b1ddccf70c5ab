#pragma once

#include <QString>
#include <QStringList>

class QTimer;

// Barrage texts of the class waiting for the next tick of a 1000 ms timer, handed to the page in batches.
// The timer starts with the first text of a burst and stops at the first tick that finds nothing.
class BarrageQueue {
 public:
  BarrageQueue();
  ~BarrageQueue();
  BarrageQueue(const BarrageQueue&) = delete;
  BarrageQueue& operator=(const BarrageQueue&) = delete;

  // The tick's timer: connect its timeout() to whoever sends the batch.
  QTimer* timer() const { return m_timer; }
  int pending() const { return m_texts.size(); }

  void add(const QString& text);
  // The batch of the tick as compact JSON {"data":[{"isSelf":2,"message":...},...]}; the queue is emptied,
  // and the timer stops when there was nothing.
  QString takeBatch();

 private:
  QStringList m_texts;
  QTimer* m_timer;  // no Qt parent: the queue is no QObject
};
