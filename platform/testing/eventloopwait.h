#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <functional>

namespace lumtest {

// Runs this thread's Qt events until the condition holds; false after a limit that only keeps a broken
// test from hanging and is never what a test checks.
inline bool processEventsUntil(const std::function<bool()>& condition, int limitMs = 30000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace lumtest
