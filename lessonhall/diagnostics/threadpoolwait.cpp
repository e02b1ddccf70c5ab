/*
 * Waits for the global pool, then force-exits the process if it is still busy.
 */
#include "threadpoolwait.h"

#include "logline.h"

#include <QThreadPool>

#include <cstdio>
#include <unistd.h>

void waitThreadPool(int exitCode, int limitMs) {
  QThreadPool* pool = QThreadPool::globalInstance();
  if (!pool || pool->waitForDone(limitMs)) return;
  LUM_LOG_WARNING("Main", "waitThreadPool", __LINE__) << "Thread Pool timeout.";
  LUM_LOG_WARNING("Main", "waitThreadPool", __LINE__) << "Terminate Current Process!";
  // _exit skips stdio flushing, so buffered log output is flushed here first.
  std::fflush(nullptr);
  ::_exit(exitCode);
}
