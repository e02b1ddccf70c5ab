#pragma once

#include <signal.h>

// Writing to a connection the peer has reset raises SIGPIPE, whose default action ends the process. A
// library cannot ignore the signal for the whole process (that is its host's choice), so it blocks it in
// the writing thread for the time of its network calls: the failed write then returns EPIPE, and the
// signal it raised is discarded before the block ends.
namespace platform {

class SigpipeBlock {
 public:
  SigpipeBlock();
  ~SigpipeBlock();
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

 private:
  sigset_t m_previousMask;
  bool m_wasBlocked = false;
  bool m_wasPending = false;
};

}  // namespace platform
