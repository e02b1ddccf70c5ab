// A process whose thread pool still runs a job when it waits for it: threadpool_child <job ms> <limit ms>
// <exit code>. Prints "returned" when the wait came back.
#include "threadpoolwait.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const int jobMs = std::atoi(argv[1]);
  QCoreApplication app(argc, argv);
  QThreadPool::globalInstance()->start([jobMs] { QThread::msleep(static_cast<unsigned long>(jobMs)); });
  waitThreadPool(std::atoi(argv[3]), std::atoi(argv[2]));
  std::printf("returned\n");
  return 0;
}
