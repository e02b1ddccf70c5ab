#include "platform/tlsclient.h"

#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/RejectCertificateHandler.h>
#include <Poco/Net/SSLManager.h>

#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

Poco::Net::Context::Ptr makeContext(const std::string& caFile) {
  return new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, "", "", caFile, Poco::Net::Context::VERIFY_STRICT,
                                9, true);
}

// A failed verification asks the process's certificate handler; without one POCO would look for an
// application configuration. Ours refuses the connection.
void installRejectingHandler(const Poco::Net::Context::Ptr& context) {
  static std::once_flag once;
  std::call_once(once, [&] {
    try {
      Poco::Net::SSLManager::instance().initializeClient(nullptr, new Poco::Net::RejectCertificateHandler(false),
                                                         context);
    } catch (...) {
    }
  });
}

}  // namespace

Poco::Net::Context::Ptr clientTlsContext(const std::string& caFile) {
  if (caFile.empty()) return clientTlsContext();
  Poco::Net::Context::Ptr context = makeContext(caFile);
  installRejectingHandler(context);
  return context;
}

Poco::Net::Context::Ptr clientTlsContext() {
  const char* extra = std::getenv(kExtraCaFileVariable);
  Poco::Net::Context::Ptr context;
  try {
    context = makeContext(extra ? extra : "");
  } catch (...) {
    try {
      context = makeContext("");
    } catch (...) {
      return nullptr;
    }
  }
  installRejectingHandler(context);
  return context;
}

std::unique_ptr<Poco::Net::HTTPClientSession> openClientSession(const Poco::URI& uri, int timeoutSeconds) {
  std::unique_ptr<Poco::Net::HTTPClientSession> session;
  if (uri.getScheme() == "https") {
    auto context = clientTlsContext();
    if (!context) return nullptr;
    session = std::make_unique<Poco::Net::HTTPSClientSession>(uri.getHost(), uri.getPort(), context);
  } else {
    session = std::make_unique<Poco::Net::HTTPClientSession>(uri.getHost(), uri.getPort());
  }
  session->setTimeout(Poco::Timespan(timeoutSeconds, 0));
  return session;
}

}  // namespace platform
