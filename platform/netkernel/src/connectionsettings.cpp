/*
 * Makes the core's TLS client context once, under its mutex, and hands every later caller the same
 * one.
 */
#include "connectionsettings.h"

#include "netkernel/asynchttp.h"
#include "platform/tlsclient.h"
#include "taskfailure.h"

namespace netkernel {

Poco::Net::Context::Ptr TlsClientContext::get() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!context_) context_ = platform::clientTlsContext();
  if (!context_) throw TaskFailure(XHttpErrorTls, "No TLS client context");
  return context_;
}

}  // namespace netkernel
