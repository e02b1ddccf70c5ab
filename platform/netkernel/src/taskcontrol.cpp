/*
 * Marks a task stopped or expired before shutting down its watched socket, so that any blocked
 * worker wakes and sees why.
 */
#include "taskcontrol.h"

#include "platform/tlsclient.h"

namespace netkernel {

void TaskControl::stop() {
  stopped_ = true;
  switch_.stop();
}

void TaskControl::expire() {
  expired_ = true;
  switch_.stop();
}

void TaskControl::attachSocket(int fd) { platform::watchConnection(switch_, fd); }

}  // namespace netkernel
