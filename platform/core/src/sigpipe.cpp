/*
 * Blocks SIGPIPE on the calling thread while an object lives, so a write to a closed pipe or
 * socket fails with EPIPE instead of ending the process. The destructor consumes a SIGPIPE raised
 * during the block, unless one was already pending, and restores the old mask only when SIGPIPE
 * was unblocked before.
 */
#include "platform/sigpipe.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>

namespace platform {

namespace {

sigset_t pipeSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}

bool pipePending() {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  return sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

SigpipeBlock::SigpipeBlock() {
  const sigset_t set = pipeSet();
  sigemptyset(&m_previousMask);
  pthread_sigmask(SIG_BLOCK, &set, &m_previousMask);
  m_wasBlocked = sigismember(&m_previousMask, SIGPIPE) == 1;
  // A signal that was waiting already belongs to someone else and stays.
  m_wasPending = pipePending();
}

SigpipeBlock::~SigpipeBlock() {
  if (!m_wasPending && pipePending()) {
    const sigset_t set = pipeSet();
    const timespec now{0, 0};
    // A zero timeout takes the pending signal without waiting, retrying only on EINTR.
    while (sigtimedwait(&set, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  if (!m_wasBlocked) pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
}

}  // namespace platform
