#include "connectionsettings.h"

#include "netkernel/asynchttp.h"
#include "taskfailure.h"

#include <Poco/Exception.h>

namespace netkernel {

Poco::Net::Context::Ptr TlsClientContext::get() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!context_ && error_.empty()) {
    try {
      Poco::Net::Context::Params params;
      params.caLocation = caFile_;
      params.verificationMode = Poco::Net::Context::VERIFY_RELAXED;  // a client's peer check is never skipped
      params.verificationDepth = 9;
      params.loadDefaultCAs = true;
      context_ = new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, params);
      context_->enableExtendedCertificateVerification(true);  // the certificate must name the host
    } catch (const Poco::Exception& e) {
      error_ = e.displayText();
    }
  }
  if (!context_) throw TaskFailure(XHttpErrorTls, error_);
  return context_;
}

}  // namespace netkernel
