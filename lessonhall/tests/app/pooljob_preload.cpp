// Loaded into the classroom program by the tests (LD_PRELOAD): when it loads, it puts one job on Qt's
// global thread pool that sleeps for LUM_TEST_POOL_JOB_MS milliseconds and then writes the file named by
// LUM_TEST_POOL_JOB_DONE, so that the job is still running when the program waits for the pool.
#include <QFile>
#include <QThread>
#include <QThreadPool>

#include <cstdlib>

namespace {

struct PoolJob {
  PoolJob() {
    const char* ms = std::getenv("LUM_TEST_POOL_JOB_MS");
    const char* done = std::getenv("LUM_TEST_POOL_JOB_DONE");
    if (!ms || !done) return;
    const unsigned long sleepMs = std::strtoul(ms, nullptr, 10);
    const QString marker = QString::fromLocal8Bit(done);
    QThreadPool::globalInstance()->start([sleepMs, marker] {
      QThread::msleep(sleepMs);
      QFile file(marker);
      if (file.open(QIODevice::WriteOnly)) file.write("done\n");
    });
  }
};

const PoolJob job;

}  // namespace
