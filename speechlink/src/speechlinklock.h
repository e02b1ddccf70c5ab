#pragma once

#include "platform/sigpipe.h"

#include <mutex>

// One lock for the library's shared state (the process-wide session, the network settings and every
// engine's exchange): calls from several threads run one at a time. Recursive, so a result callback may
// call back into the library.
std::recursive_mutex& speechlinkLock();

// Held by every exported operation: the library's lock, and SIGPIPE blocked in the calling thread, so a
// write into a connection the service has reset fails instead of ending the caller's process.
class speechlinkCall {
 public:
  speechlinkCall() = default;
  speechlinkCall(const speechlinkCall&) = delete;
  speechlinkCall& operator=(const speechlinkCall&) = delete;

 private:
  std::lock_guard<std::recursive_mutex> m_lock{speechlinkLock()};
  platform::SigpipeBlock m_sigpipe;
};
