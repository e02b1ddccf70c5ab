#pragma once

// Waits of tests on this thread's Qt event loop. They sleep between checks: the processEvents overload
// with a time returns at once when nothing is pending (it drops WaitForMoreEvents), so a loop around it
// keeps a core busy that other processes (the browser engine's above all) need on a loaded machine.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <functional>

namespace lumtest {

// When this test process started (its static initialisation, close enough for the budget below).
inline const std::chrono::steady_clock::time_point processStart = std::chrono::steady_clock::now();

// What a wait bounded by limitMs may take at most: in a program that knows its ctest limit
// ("LUM_TEST_TIME_LIMIT_S": the engine programs, those run under xvfb-run, each process of a program whose
// cases run alone), cut so that all its waits end some time before its ctest limit, leaving the rest for
// shutting down; a slow run then fails at its wait with a message instead of being ended by its
// watchdog (casetimelimit.h) or by ctest.
inline int waitLimit(int limitMs) {
  bool known = false;
  const int programLimitS = qEnvironmentVariableIntValue("LUM_TEST_TIME_LIMIT_S", &known);
  if (!known || programLimitS <= 0) return limitMs;
  const qint64 reserveMs = std::max<qint64>(15000, programLimitS * 1000LL / 8);
  const qint64 spentMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - processStart)
          .count();
  const qint64 leftMs = programLimitS * 1000LL - reserveMs - spentMs;
  return static_cast<int>(std::clamp<qint64>(leftMs, 0, limitMs));
}

// Sleeps until something happens or the tick passes and handles what came, as processEvents does: no
// event loop is entered, so objects given to deleteLater stay as they would under processEvents.
inline void sleepForEvents(int tickMs = 20) {
  QTimer tick;
  tick.setSingleShot(true);
  tick.start(std::max(tickMs, 1));
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Sleeps for the tick in an event loop, handling what comes meanwhile. As in the programs' own loop,
// objects given to deleteLater are deleted here.
inline void sleepInEventLoop(int tickMs = 20) {
  QEventLoop loop;
  QTimer::singleShot(std::max(tickMs, 1), &loop, &QEventLoop::quit);
  loop.exec();
}

// Handles this thread's Qt events (as processEvents does) until the condition holds; false after a limit
// that only keeps a broken test from hanging and is never what a test checks.
inline bool processEventsUntil(const std::function<bool()>& condition, int limitMs = 30000) {
  QDeadlineTimer deadline(waitLimit(limitMs));
  while (!condition()) {
    const qint64 left = deadline.remainingTime();
    if (left <= 0) return false;
    sleepForEvents(static_cast<int>(std::min<qint64>(left, 20)));
  }
  return true;
}

// The same in an event loop between checks, so that objects given to deleteLater go meanwhile.
inline bool runEventLoopUntil(const std::function<bool()>& condition, int limitMs = 30000) {
  QDeadlineTimer deadline(waitLimit(limitMs));
  while (!condition()) {
    const qint64 left = deadline.remainingTime();
    if (left <= 0) return false;
    sleepInEventLoop(static_cast<int>(std::min<qint64>(left, 20)));
  }
  return true;
}

// Lets events be handled for a while (as processEvents does), so that what is queued now and what
// follows from it has its chance to arrive before a test checks that nothing (more) came.
inline void settle(int ms = 400) {
  QDeadlineTimer deadline(ms);
  for (qint64 left = deadline.remainingTime(); left > 0; left = deadline.remainingTime()) {
    sleepForEvents(static_cast<int>(std::min<qint64>(left, 20)));
  }
}

}  // namespace lumtest
