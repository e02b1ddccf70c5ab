/*
 * Finds this user's processes by exact program path, leaving out the own process, and can end
 * them, then polls every 20 ms until none remain or the wait runs out.
 */
#include "programinstances.h"

#include "platform/process.h"

#include <QDeadlineTimer>
#include <QThread>

#include <unistd.h>

namespace lobby {

std::vector<long> programInstances(const QString& program) {
  std::vector<long> ids;
  const std::string path = program.toStdString();
  // An empty path returns no ids rather than matching entries whose path is empty.
  if (path.empty()) return ids;
  const long self = static_cast<long>(::getpid());
  for (const platform::ProcessEntry& entry : platform::userProcesses()) {
    if (entry.pid != self && entry.path == path) ids.push_back(entry.pid);
  }
  return ids;
}

bool programRunning(const QString& program) { return !programInstances(program).empty(); }

int endProgramInstances(const QString& program, int waitMs) {
  int ended = 0;
  for (long id : programInstances(program)) ended += platform::killProcess(id) ? 1 : 0;
  // When nothing was ended there is nothing to wait for.
  if (ended == 0) return 0;
  QDeadlineTimer deadline(waitMs);
  while (programRunning(program) && !deadline.hasExpired()) QThread::msleep(20);
  return ended;
}

}  // namespace lobby
